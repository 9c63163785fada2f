// kinflow.toml's reader: any text is read or refused in one line, and the
// values it takes, written back as kinflow.toml, read back the same.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "config/config_file.h"

using namespace kinflow;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  SettingValues values;
  try {
    values = readConfigText(text, "kinflow.toml");
  } catch (const Refusal& refusal) {
    fuzz_support::checkRefusal(refusal);
    return 0;
  }
  std::vector<std::pair<std::string, std::string>> texts;
  for (const SettingValue& v : values.all()) texts.emplace_back(v.setting->name, v.text);
  SettingValues again;
  try {
    again = readConfigText(configText(texts), "kinflow.toml");
  } catch (const Refusal&) {
    std::abort();  // what was taken is always written so that it reads back
  }
  if (again.all().size() != values.all().size()) std::abort();
  for (const SettingValue& v : values.all()) {
    const SettingValue* w = again.find(v.setting->name);
    if (w == nullptr || w->text != v.text || w->real != v.real || w->integer != v.integer ||
        w->on != v.on) {
      std::abort();
    }
  }
  return 0;
}
