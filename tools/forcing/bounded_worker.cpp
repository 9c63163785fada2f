#include "bounded_worker.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>

#include "base/console.h"

namespace kinflow {

namespace {

// Whole transfers over a stream socket; MSG_NOSIGNAL keeps a dead peer from
// killing the writer with SIGPIPE.
bool sendAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads `size` bytes, waiting at most until `deadline` (milliseconds of the
// monotonic clock; negative: no limit). 0 done, 1 timed out, 2 closed.
int receiveAll(int fd, void* data, std::size_t size, long long deadline) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    if (deadline >= 0) {
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      const long long left = deadline - (now.tv_sec * 1000LL + now.tv_nsec / 1000000);
      if (left <= 0) return 1;
      pollfd waiting{fd, POLLIN, 0};
      const int ready = poll(&waiting, 1, static_cast<int>(left > 1 << 30 ? 1 << 30 : left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return 1;
    }
    const ssize_t n = recv(fd, p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 2;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

bool sendMessage(int fd, char kind, const std::string& text) {
  const std::uint64_t size = text.size();
  return sendAll(fd, &kind, 1) && sendAll(fd, &size, sizeof size) &&
         sendAll(fd, text.data(), text.size());
}

[[noreturn]] void serve(int fd, const BoundedWorker::Handler& handler, unsigned cpuSeconds) {
  const rlimit core{0, 0};
  setrlimit(RLIMIT_CORE, &core);
  std::signal(SIGXCPU, SIG_DFL);
  for (;;) {
    std::uint64_t size = 0;
    if (receiveAll(fd, &size, sizeof size, -1) != 0) _exit(0);
    std::string request(size, '\0');
    if (receiveAll(fd, request.data(), size, -1) != 0) _exit(0);
    // Each request may use `cpuSeconds` more: the soft limit sends SIGXCPU,
    // which ends the process.
    rusage used;
    getrusage(RUSAGE_SELF, &used);
    const rlim_t spent = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1;
    const rlimit cpu{spent + cpuSeconds, spent + cpuSeconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    char kind = 'A';
    std::string answer;
    try {
      answer = handler(request);
    } catch (const Refusal& refusal) {
      kind = 'R';
      answer = refusal.what();
    } catch (const std::exception& e) {
      kind = 'R';
      answer = e.what();
    }
    if (!sendMessage(fd, kind, answer)) _exit(0);
  }
}

long long nowMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

}  // namespace

BoundedWorker::BoundedWorker(Handler handler, unsigned cpuSeconds) : cpuSeconds_(cpuSeconds) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    stopRun(std::string("kinflow-forcing: cannot start a reading process: ") +
            std::strerror(errno));
  }
  // Lines already said must not be said again by the child.
  std::fflush(nullptr);
  child_ = fork();
  if (child_ < 0) {
    const int error = errno;
    close(ends[0]);
    close(ends[1]);
    stopRun(std::string("kinflow-forcing: cannot start a reading process: ") +
            std::strerror(error));
  }
  if (child_ == 0) {
    close(ends[0]);
    serve(ends[1], handler, cpuSeconds);
  }
  close(ends[1]);
  socket_ = ends[0];
}

BoundedWorker::~BoundedWorker() { end(); }

void BoundedWorker::end() {
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
  if (child_ > 0) {
    kill(child_, SIGKILL);
    while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  child_ = -1;
}

BoundedWorker::Outcome BoundedWorker::call(const std::string& request, std::string& answer) {
  answer.clear();
  if (child_ <= 0) {
    answer = "it ended earlier";
    return Outcome::kFailed;
  }
  const long long deadline = nowMilliseconds() + 2000LL * cpuSeconds_;
  const std::uint64_t size = request.size();
  char kind = 0;
  std::uint64_t length = 0;
  int received = 2;
  if (sendAll(socket_, &size, sizeof size) && sendAll(socket_, request.data(), request.size())) {
    received = receiveAll(socket_, &kind, 1, deadline);
    if (received == 0) received = receiveAll(socket_, &length, sizeof length, deadline);
    if (received == 0) {
      answer.resize(length);
      received = receiveAll(socket_, answer.data(), length, deadline);
    }
  }
  if (received == 0) return kind == 'A' ? Outcome::kAnswered : Outcome::kRefused;
  answer.clear();
  if (received == 1) {
    end();
    return Outcome::kOverTime;
  }
  // The child closed its end: learn why.
  close(socket_);
  socket_ = -1;
  int status = 0;
  while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
  if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL))
    return Outcome::kOverTime;
  if (WIFSIGNALED(status)) {
    answer = std::string("signal ") + std::to_string(WTERMSIG(status)) + " (" +
             strsignal(WTERMSIG(status)) + ")";
  } else {
    answer = "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return Outcome::kFailed;
}

}  // namespace kinflow
