/* The floor for the whole suite: replays recorded cases 2-wide. For each case directory under the
   record (home/, cwd, args) it copies the home into a fresh temporary directory, starts the
   program with HOME, USERPROFILE and VYX_HOME pointing there, drains both pipes with poll(),
   waits, and removes the directory. Usage: c_spawner PROGRAM RECORD_DIR WIDTH */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static const char* program;
static char** cases;
/* The lock guards next_case; case_count and cases are filled in before the workers start and only
   read afterwards. */
static int case_count, next_case;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

/* Allocates one byte more than the file's size for a closing NUL, so the args can be walked with
   strlen and the cwd printed with %s. The caller frees the result. */
static char* read_all(const char* path, size_t* size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return NULL;
  struct stat st;
  fstat(fd, &st);
  char* data = malloc((size_t)st.st_size + 1);
  ssize_t n = read(fd, data, (size_t)st.st_size);
  close(fd);
  *size = n > 0 ? (size_t)n : 0;
  data[*size] = 0;
  return data;
}

/* Needs the target directory to exist already, which is why mkdir comes before the recursive call.
   lstat does not follow links, so symbolic links and special files match neither branch and are
   not copied. */
static void copy_tree(const char* from, const char* to) {
  DIR* dir = opendir(from);
  if (!dir) return;
  struct dirent* entry;
  while ((entry = readdir(dir))) {
    if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
    char src[4096], dst[4096];
    snprintf(src, sizeof src, "%s/%s", from, entry->d_name);
    snprintf(dst, sizeof dst, "%s/%s", to, entry->d_name);
    struct stat st;
    if (lstat(src, &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      mkdir(dst, 0700);
      copy_tree(src, dst);
    } else if (S_ISREG(st.st_mode)) {
      size_t size;
      char* data = read_all(src, &size);
      int fd = open(dst, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd >= 0 && data) (void)!write(fd, data, size);
      if (fd >= 0) close(fd);
      free(data);
    }
  }
  closedir(dir);
}

/* Callback for nftw; a nonzero result from remove ends the walk. */
static int remove_entry(const char* path, const struct stat* st, int flag, struct FTW* ftw) {
  (void)st, (void)flag, (void)ftw;
  return remove(path);
}

/* Runs one case from start to finish in its own temporary home. All its state is local or
   allocated here, so several workers can run it at once. */
static void run_case(const char* dir) {
  char path[4096], home[] = "/tmp/c_spawner.XXXXXX";
  if (!mkdtemp(home)) return;
  snprintf(path, sizeof path, "%s/home", dir);
  copy_tree(path, home);

  size_t args_size, cwd_size;
  snprintf(path, sizeof path, "%s/args", dir);
  char* args = read_all(path, &args_size);
  snprintf(path, sizeof path, "%s/cwd", dir);
  char* cwd = read_all(path, &cwd_size);
  char* argv[64];
  int argc = 0;
  argv[argc++] = (char*)program;
  /* The args are NUL-terminated strings laid end to end: for "a", NUL, "bc", NUL the size is 5 and
     at goes 0, 2, 5. Stopping at 63 keeps the last slot for the NULL. The entries point into args,
     so it must stay allocated until the spawn. */
  for (size_t at = 0; at < args_size && argc < 63; at += strlen(args + at) + 1)
    argv[argc++] = args + at;
  argv[argc] = NULL;

  char home_var[4200], profile_var[4200], data_var[4200], workdir[4200];
  snprintf(home_var, sizeof home_var, "HOME=%s", home);
  snprintf(profile_var, sizeof profile_var, "USERPROFILE=%s", home);
  snprintf(data_var, sizeof data_var, "VYX_HOME=%s/.vyx", home);
  /* Joined without a separator, so the recorded cwd brings its own leading slash: "/work" becomes
     the work directory inside the temporary home. */
  snprintf(workdir, sizeof workdir, "%s%s", home, cwd);
  char* envp[512];
  int envc = 0;
  for (char** e = environ; *e && envc < 500; ++e) {
    /* strncmp gives nonzero on a difference, so a variable is kept only if it matches none of the
       three names replaced below. The limit of 500 leaves room for those three and the NULL. */
    if (strncmp(*e, "HOME=", 5) && strncmp(*e, "USERPROFILE=", 12) && strncmp(*e, "VYX_HOME=", 9))
      envp[envc++] = *e;
  }
  envp[envc++] = home_var;
  envp[envc++] = profile_var;
  envp[envc++] = data_var;
  envp[envc] = NULL;

  int in[2], out[2], err[2];
  /* Close-on-exec keeps these descriptors out of children that other workers spawn at the same
     time; an inherited write end would delay end of file here. The copies made by dup2 stay open
     in the child. */
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) exit(2);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (cwd_size > 0) posix_spawn_file_actions_addchdir_np(&actions, workdir);
  pid_t pid;
  if (posix_spawn(&pid, program, &actions, NULL, argv, envp) != 0) exit(2);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  /* With no write end left, the child reads end of file on its standard input. */
  close(in[1]);
  close(out[1]);
  close(err[1]);
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  char buffer[65536];
  for (int open_count = 2; open_count > 0;) {
    if (poll(fds, 2, -1) < 0 && errno != EINTR) exit(2);
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      /* The output is thrown away; reading it keeps the child from blocking on a full pipe. */
      if (read(fds[i].fd, buffer, sizeof buffer) <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status;
  waitpid(pid, &status, 0);
  /* FTW_DEPTH visits a directory after its contents, so it is empty when removed; FTW_PHYS removes
     links themselves instead of following them. */
  nftw(home, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  free(args);
  free(cwd);
}

static void* worker(void* unused) {
  (void)unused;
  for (;;) {
    pthread_mutex_lock(&lock);
    /* Claiming an index under the lock gives each case to exactly one worker; the case itself runs
       after unlocking, so the workers overlap. */
    int mine = next_case < case_count ? next_case++ : -1;
    pthread_mutex_unlock(&lock);
    if (mine < 0) return NULL;
    run_case(cases[mine]);
  }
}

/* The array elements are char pointers, so qsort passes pointers to those pointers. */
static int by_name(const void* a, const void* b) {
  return strcmp(*(char* const*)a, *(char* const*)b);
}

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  program = argv[1];
  int width = atoi(argv[3]);
  DIR* dir = opendir(argv[2]);
  if (!dir) return 2;
  cases = calloc(256, sizeof *cases);
  struct dirent* entry;
  while ((entry = readdir(dir)) && case_count < 256) {
    if (strncmp(entry->d_name, "case.", 5)) continue;
    cases[case_count] = malloc(4096);
    snprintf(cases[case_count++], 4096, "%s/%s", argv[2], entry->d_name);
  }
  closedir(dir);
  /* In the order they were recorded, which is golden_live's start order: with two lanes the
     order decides how long the last case runs alone, so both sides must use the same one. */
  qsort(cases, (size_t)case_count, sizeof *cases, by_name);
  pthread_t threads[16];
  for (int i = 0; i < width && i < 16; ++i) pthread_create(&threads[i], NULL, worker, NULL);
  for (int i = 0; i < width && i < 16; ++i) pthread_join(threads[i], NULL);
  printf("%d cases\n", case_count);
  return 0;
}
