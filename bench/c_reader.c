/*
 * Spawns a child, alternates poll() and drain() until both output pipes have ended, and only then
 * reaps it. Entry i of fds feeds entry i of bufs.
 */
#define _GNU_SOURCE
/* The floor for capture: posix_spawn the program named by the arguments with three pipes, close
   its standard input, drain standard output and error with poll() into realloc-grown buffers,
   wait, and print the byte counts. */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

struct buffer {
  char* data;
  size_t size, capacity;
};

/* Does one read and returns its result: 0 at end of file, negative on error or when realloc fails.
   Capacity goes from 0 to 1 MiB, then doubles whenever less than 64 KiB is free. */
static int drain(int fd, struct buffer* b) {
  if (b->capacity - b->size < 65536) {
    size_t grown = b->capacity ? b->capacity * 2 : 1 << 20;
    char* data = realloc(b->data, grown);
    if (!data) return -1;
    b->data = data;
    b->capacity = grown;
  }
  ssize_t n = read(fd, b->data + b->size, b->capacity - b->size);
  if (n > 0) b->size += (size_t)n;
  return (int)n;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return 2;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid;
  if (posix_spawn(&pid, argv[1], &actions, NULL, argv + 1, environ) != 0) return 2;
  close(in[0]);
  close(in[1]);
  /* As long as the parent holds a write end, that pipe never reaches end of file and the loop
     below cannot finish. */
  close(out[1]);
  close(err[1]);
  struct buffer bufs[2] = {{0}, {0}};
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 2;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      if (drain(fds[i].fd, &bufs[i]) <= 0) {
        close(fds[i].fd);
        /* poll() ignores negative descriptors, so the finished pipe drops out while the other
           continues. */
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status;
  waitpid(pid, &status, 0);
  printf("%zu %zu\n", bufs[0].size, bufs[1].size);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
