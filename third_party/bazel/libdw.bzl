"""Whether elfutils' libdw headers are installed, for the platform's choice of backtrace source.

With them, posix/backtrace.cpp gives frames their function names and source lines; without them
(or with GOLDEN_LIVE_WITHOUT_LIBDW=1 in the repository environment, to build that configuration
where they are installed) posix/backtrace_addresses.cpp shows addresses only. The answer lands in
@libdw_headers//:defs.bzl as HAVE_LIBDW.
"""

def _libdw_headers_impl(ctx):
    without = ctx.os.environ.get("GOLDEN_LIVE_WITHOUT_LIBDW", "") not in ("", "0")
    found = ctx.path("/usr/include/elfutils/libdwfl.h").exists
    ctx.file("BUILD.bazel", "")
    ctx.file("defs.bzl", "HAVE_LIBDW = %s\n" % (found and not without))

libdw_headers = repository_rule(
    implementation = _libdw_headers_impl,
    environ = ["GOLDEN_LIVE_WITHOUT_LIBDW"],
    local = True,
)
