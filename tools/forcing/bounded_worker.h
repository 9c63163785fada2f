// Work on untrusted input that a library might never finish: the NetCDF and
// HDF5 libraries can loop for ever on a damaged file. The work runs in a
// child process with a limit on its processor time; the parent waits for each
// answer only so long, and a child that runs out of time, crashes or hangs is
// ended without harming the parent, which then refuses the file with a line
// of its own.
#pragma once
#include <functional>
#include <string>
#include <sys/types.h>

namespace kinflow {

class BoundedWorker {
 public:
  // Answers one request; may throw a Refusal, whose line becomes the answer.
  using Handler = std::function<std::string(const std::string& request)>;

  // Forks the child, which serves requests with `handler` until the worker is
  // destroyed. `cpuSeconds` bounds the child's processor time for each
  // request, and the parent waits for one answer at most twice that long.
  BoundedWorker(Handler handler, unsigned cpuSeconds);
  ~BoundedWorker();  // ends and reaps the child
  BoundedWorker(const BoundedWorker&) = delete;
  BoundedWorker& operator=(const BoundedWorker&) = delete;

  enum class Outcome {
    kAnswered,  // `answer` holds the handler's result
    kRefused,   // `answer` holds the refusal's line
    kOverTime,  // the child ran out of processor time or took too long to answer
    kFailed,    // the child ended otherwise (a crash); `answer` says how
  };
  Outcome call(const std::string& request, std::string& answer);

 private:
  void end();
  pid_t child_ = -1;
  int socket_ = -1;
  unsigned cpuSeconds_;
};

}  // namespace kinflow
