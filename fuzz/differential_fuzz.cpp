// The engine against the reference session: the first bytes choose the
// configuration and the mode, every further byte a key or an event. Any
// difference in an action or in the session's state is a crash.
#include <cstdio>
#include <cstdlib>

#include "differential.hpp"

namespace {

void report(const quorvel_test::Script& script, std::size_t upto) {
  std::fprintf(stderr, "differs at step %zu (%s, %s mode):", upto,
               script.config.input_method.c_str(), script.replace_mode ? "replace" : "preedit");
  for (std::size_t i = 0; i <= upto; ++i) std::fprintf(stderr, " [%s]", script.steps[i].c_str());
  std::fprintf(stderr, "\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quorvel_test::Script script = quorvel_test::script_from(data, size);
  quorvel_test::SessionPair pair(script.config, script.replace_mode);
  for (std::size_t i = 0; i < script.steps.size(); ++i) {
    const auto step = pair.step(script.steps[i]);
    if (!step.same() || !pair.same_state()) {
      report(script, i);
      std::abort();
    }
  }
  return 0;
}
