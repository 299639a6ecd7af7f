// Ports of a field that reports no surrounding text, for the benchmarks that
// drive a session directly.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "qvl_engine/ports.hpp"
#include "qvl_engine/session.hpp"

namespace quorvel_bench {

// Stands in for all four ports of a session at once, and every query comes back empty: no
// application, no text before the cursor, no word found English or Vietnamese, and save discards
// the config.
class NullPorts final : public qvl_engine::ports::ConfigStore,
                        public qvl_engine::ports::AppContext,
                        public qvl_engine::ports::SurroundingText,
                        public qvl_engine::ports::Dictionary {
 public:
  // Only the english_words option is set; every other config field keeps its default, and load
  // hands back a copy of this same config on each call.
  explicit NullPorts(bool english_words = false) { config_.english_words = english_words; }
  qvl_engine::ports::Config load() override { return config_; }
  void save(const qvl_engine::ports::Config&) override {}
  std::optional<std::string> current_app() override { return std::nullopt; }
  std::optional<std::string> before_cursor(std::size_t) override { return std::nullopt; }
  bool is_english(std::string_view) const override { return false; }
  bool is_vietnamese(std::string_view) const override { return false; }

 private:
  qvl_engine::ports::Config config_;
};

// Builds four separate objects, one per port; only the first receives the english_words flag, and
// the other three keep the default of false.
inline qvl_engine::session::Ports null_ports(bool english_words = false) {
  return {std::make_unique<NullPorts>(english_words), std::make_unique<NullPorts>(),
          std::make_unique<NullPorts>(), std::make_unique<NullPorts>()};
}

}  // namespace quorvel_bench
