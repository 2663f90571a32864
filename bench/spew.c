/* A program under test that floods both pipes: after the hint the list-psyches case looks for,
   it writes MiB mebibytes (argument-free: taken from SPEW_MIB, default 256) to standard output
   and as many to standard error, interleaved in 64 KiB chunks, and exits 0. */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) return -1;
    data += n;
    size -= (size_t)n;
  }
  return 0;
}

int main(void) {
  static char chunk[64 * 1024];
  const char* mib_text = getenv("SPEW_MIB");
  long mib = mib_text ? atol(mib_text) : 256;
  memset(chunk, 'x', sizeof chunk);
  for (size_t i = 63; i < sizeof chunk; i += 64) chunk[i] = '\n';
  const char hint[] = "No psyche agents.\n";
  if (write_all(2, hint, sizeof hint - 1) != 0) return 1;
  for (long i = 0; i < mib * 16; ++i) {
    if (write_all(1, chunk, sizeof chunk) != 0) return 1;
    if (write_all(2, chunk, sizeof chunk) != 0) return 1;
  }
  return 0;
}
