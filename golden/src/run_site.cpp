// The run site of this process, from its environment and the platform.

#include "golden/locate.h"
#include "platform/platform.h"

namespace golden {

RunSite this_run_site() {
  return {.test_srcdir = platform::env_var("TEST_SRCDIR"),
          .test_workspace = platform::env_var("TEST_WORKSPACE"),
          .executable = platform::executable_path()};
}

}  // namespace golden
