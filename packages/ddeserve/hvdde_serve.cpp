// hvdde-serve SERVICE TOPIC...: a conversation server of the DDE stand-in.
// It keeps what clients POKE per topic and item and answers REQUEST with
// it; EXECUTE records the command (REQUEST of item "LastExecute" gives the
// last one). Commands it treats itself: "refuse" is refused
// (NOTPROCESSED), "sleep MS" answers after MS milliseconds, "exit" ends
// the server. SIGTERM ends it too.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <thread>

#include "common/usage.h"
#include "packages/qzdddconv.h"

namespace {

qz::DdeServer* server = nullptr;

void onTerm(int) {
  if (server) server->stop();
}

// The command without the NUL that EXECUTE sends with it.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.back() == '\0') s.remove_suffix(1);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  static constexpr const char* kUsage =
      "usage: hvdde-serve SERVICE TOPIC...\n"
      "Serves DDE conversations on the topics: POKE keeps data, REQUEST answers it, EXECUTE is recorded.\n";
  if (auto rc = common::usageExit(argc, argv, kUsage)) return *rc;
  if (argc < 3) {
    std::cerr << kUsage;
    return 2;
  }
  std::map<std::string, std::string> items;  // topic '\n' item -> data
  std::map<std::string, std::string> lastExecute;
  qz::DdeHandlers h;
  h.execute = [&](std::string_view topic, std::string_view command) -> std::uint16_t {
    const std::string_view c = trimmed(command);
    if (c == "refuse") return qz::kDmlNotProcessed;
    if (c.starts_with("sleep ")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(std::string(c.substr(6)).c_str())));
    }
    if (c == "exit") {
      server->stop();
    }
    lastExecute[std::string(topic)] = std::string(c);
    return 0;
  };
  h.poke = [&](std::string_view topic, std::string_view item, std::uint32_t, std::string_view data) -> std::uint16_t {
    items[std::string(topic) + '\n' + std::string(item)] = std::string(trimmed(data));
    return 0;
  };
  h.request = [&](std::string_view topic, std::string_view item, std::uint32_t, std::string& data) -> std::uint16_t {
    if (item == "LastExecute") {
      data = lastExecute[std::string(topic)];
      return 0;
    }
    auto it = items.find(std::string(topic) + '\n' + std::string(item));
    if (it == items.end()) return qz::kDmlNotProcessed;
    data = it->second;
    return 0;
  };
  qz::DdeServer s(argv[1], std::vector<std::string>(argv + 2, argv + argc), std::move(h));
  std::string error;
  if (!s.listen(error)) {
    std::cerr << "hvdde-serve: " << error << '\n';
    return 1;
  }
  server = &s;
  struct sigaction sa{};
  sa.sa_handler = onTerm;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  s.serve();
  server = nullptr;
  return 0;
}
