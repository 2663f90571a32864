// The dispatcher's schedule driven by scripted cases: no threads, no processes, and a clock that
// moves only when the script says a case takes time. Each test reads the run as one log of what
// happened when, in milliseconds.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dispatch_schedule.h"
#include "errors.h"

namespace harness {
namespace {

using namespace std::chrono_literals;
using detail::TimePoint;
using std::chrono::milliseconds;
using Kind = CaseOutcome::Kind;

// A case as the script has it.
struct Scripted {
  std::string_view name;
  // How long it runs when nothing ends it; never when unset.
  std::optional<milliseconds> runs_for = std::nullopt;
  // How long it runs on once its children are ended; regardless of it when unset.
  std::optional<milliseconds> ends_after_children = std::nullopt;
  bool fails = false;
  bool ignored = false;
  bool throws = false;  // the harness's bookkeeping around it throws
  // What starting its thread gives (one worker); none: the thread starts.
  std::optional<std::errc> thread_error = std::nullopt;
  // How long writing its report takes; no time when unset.
  std::optional<milliseconds> report_takes = std::nullopt;
};

// The script, the fake clock, the stop to come, and the log, shared by both fakes.
class Script {
 public:
  Script(std::vector<Scripted> cases, StopRequest& stop) : cases_(std::move(cases)), stop_(stop) {
    table_.reserve(cases_.size());
    for (const Scripted& scripted : cases_) {
      CaseDescriptor desc;
      desc.name = scripted.name;
      table_.push_back(desc);
    }
    for (std::size_t id = 0; id < cases_.size(); ++id) {
      plan_.push_back({id, &table_[id], cases_[id].ignored, false});
    }
  }

  const std::vector<PlannedCase>& plan() const { return plan_; }
  const Scripted& at(std::size_t id) const { return cases_[id]; }
  TimePoint now() const { return now_; }
  std::optional<TimePoint> stop_at() const { return stop_at_; }
  void stop_at(milliseconds at) { stop_at_ = TimePoint(at); }

  // Moves the clock on; a stop due by then comes at its time, as a signal's would.
  void advance_to(TimePoint at) {
    if (stop_at_ && *stop_at_ <= at) {
      now_ = std::max(now_, *stop_at_);
      stop_at_.reset();
      log("stop requested");
      stop_.request(SIGTERM);
    }
    now_ = std::max(now_, at);
  }

  CompletedCase result_of(const PlannedCase& planned) const {
    CompletedCase done;
    done.id = planned.id;
    done.desc = planned.desc();
    done.outcome.kind = cases_[planned.id].fails ? Kind::failed : Kind::ok;
    return done;
  }

  void log(const std::string& line) {
    log_.push_back(
        std::to_string(std::chrono::duration_cast<milliseconds>(now_.time_since_epoch()).count()) +
        " " + line);
  }
  const std::vector<std::string>& lines() const { return log_; }

  // The events a driver would get; `finished` asks to stop when a case failed (fail-fast) or
  // throws when told to.
  DispatchEvents events(bool fail_fast, bool throw_on_finish = false) {
    return {[this](const PlannedCase& planned) { log("start " + name(planned.id)); },
            [this](const CaseDescriptor& desc) { log("notice " + std::string(desc.name)); },
            [this, fail_fast, throw_on_finish](CompletedCase done) {
              log("done " + name(done.id) + " " + kind_name(done.outcome));
              if (const auto takes = at(done.id).report_takes) advance_to(now_ + *takes);
              if (throw_on_finish) throw OutputError("the report cannot be written");
              return fail_fast && done.outcome.kind != Kind::ok &&
                     done.outcome.kind != Kind::ignored;
            }};
  }

  std::string name(std::size_t id) const { return std::string(cases_[id].name); }

 private:
  static std::string kind_name(const CaseOutcome& outcome) {
    switch (outcome.kind) {
      case Kind::ok:
        return "ok";
      case Kind::failed:
        return "failed";
      case Kind::failed_with_message:
        return "failed: " + outcome.message;
      case Kind::ignored:
        return "ignored";
      default:
        return "other";
    }
  }

  std::vector<Scripted> cases_;
  std::vector<CaseDescriptor> table_;
  std::vector<PlannedCase> plan_;
  StopRequest& stop_;
  TimePoint now_{};
  std::optional<TimePoint> stop_at_;
  std::vector<std::string> log_;
};

// One worker: the case runs within the call that starts its thread, and takes its time there.
class FakeStarter {
 public:
  explicit FakeStarter(Script& script) : script_(script) {}

  CompletedCase run_case(const PlannedCase& planned, const CaseRunSettings&) {
    const Scripted& scripted = script_.at(planned.id);
    script_.log("run " + script_.name(planned.id) +
                (on_thread_ ? " on a thread named " + thread_name_ : " on the driver"));
    if (scripted.throws) throw std::bad_alloc();
    if (!scripted.runs_for && !(script_.stop_at() && scripted.ends_after_children)) {
      throw std::logic_error("the script has a case that holds the driver for ever");
    }
    const TimePoint own_end =
        scripted.runs_for ? script_.now() + *scripted.runs_for : TimePoint::max();
    script_.advance_to(std::min(own_end, script_.stop_at().value_or(TimePoint::max())));
    // The stop ended the children: the case ends after them, or when it would have anyway.
    if (children_ended_ && scripted.ends_after_children) {
      script_.advance_to(std::min(own_end, script_.now() + *scripted.ends_after_children));
    } else {
      script_.advance_to(own_end);
    }
    script_.log(script_.name(planned.id) + " returns");
    return script_.result_of(planned);
  }

  // Cases get their threads in plan order, ignored ones none: the script says which case this is.
  base::Result<void, std::error_code> run_on_new_thread(platform::ThreadBody body, void* context) {
    while (script_.plan()[next_thread_].ignore) ++next_thread_;
    if (const auto error = script_.at(next_thread_++).thread_error) {
      return base::fail(std::make_error_code(*error));
    }
    on_thread_ = true;
    body(context);
    on_thread_ = false;
    thread_name_.clear();
    return {};
  }

  void name_thread(std::string_view name) { thread_name_ = name; }

  std::function<void()> waker() {
    return [this] {
      script_.log("children ended");
      children_ended_ = true;
    };
  }

 private:
  Script& script_;
  std::size_t next_thread_ = 0;
  bool on_thread_ = false;
  std::string thread_name_;
  bool children_ended_ = false;
};

// Several workers: a started case hands its result over when the script says it ends; waiting
// moves the clock to the next thing that happens.
class FakeWorkers {
 public:
  explicit FakeWorkers(Script& script) : script_(script) {}

  TimePoint now() const { return script_.now(); }

  void start(const PlannedCase& planned, const CaseRunSettings&) {
    const Scripted& scripted = script_.at(planned.id);
    running_.push_back({planned.id, scripted.runs_for
                                        ? std::optional(script_.now() + *scripted.runs_for)
                                        : std::nullopt});
    started_.push_back(planned.id);
    most_at_once_ = std::max(most_at_once_, started_.size() - released_.size());
  }

  void hand_over(CompletedCase done) {
    started_.push_back(done.id);
    most_at_once_ = std::max(most_at_once_, started_.size() - released_.size());
    ready_.push_back(std::move(done));
  }

  std::optional<CompletedCase> wait(std::optional<TimePoint> until) {
    for (;;) {
      if (!ready_.empty()) {
        CompletedCase done = std::move(ready_.front());
        ready_.pop_front();
        return done;
      }
      if (woken_) {
        woken_ = false;
        return std::nullopt;
      }
      if (until && script_.now() >= *until) return std::nullopt;
      std::optional<TimePoint> next = until;
      for (const Running& running : running_) {
        if (running.ends && (!next || *running.ends < *next)) next = running.ends;
      }
      if (const auto stop = script_.stop_at(); stop && (!next || *stop < *next)) next = stop;
      if (!next) throw std::logic_error("the dispatcher waits for ever");
      script_.advance_to(*next);
      // Those that end by now hand their results over, in the order they started.
      std::erase_if(running_, [&](const Running& running) {
        if (!running.ends || *running.ends > script_.now()) return false;
        script_.log(script_.name(running.id) + " ends");
        ready_.push_back(script_.result_of(script_.plan()[running.id]));
        return true;
      });
    }
  }

  void release(std::size_t id) { released_.push_back(id); }
  void join_released() {}

  void end_children() {
    script_.log("children ended");
    for (Running& running : running_) {
      if (const auto after = script_.at(running.id).ends_after_children) {
        const TimePoint ends = script_.now() + *after;
        if (!running.ends || ends < *running.ends) running.ends = ends;
      }
    }
  }

  std::function<void()> waker() {
    return [this] { woken_ = true; };
  }

  // The cases started whose results the dispatcher never took: abandoned.
  std::vector<std::string> abandoned() const {
    std::vector<std::string> names;
    for (const std::size_t id : started_) {
      if (std::find(released_.begin(), released_.end(), id) == released_.end()) {
        names.push_back(script_.name(id));
      }
    }
    return names;
  }
  std::size_t most_at_once() const { return most_at_once_; }

 private:
  struct Running {
    std::size_t id;
    std::optional<TimePoint> ends;
  };
  Script& script_;
  std::vector<Running> running_;
  std::deque<CompletedCase> ready_;
  std::vector<std::size_t> started_;
  std::vector<std::size_t> released_;
  std::size_t most_at_once_ = 0;
  bool woken_ = false;
};

DispatchSettings settings_for(std::size_t workers) {
  DispatchSettings settings;
  settings.workers = workers;
  settings.periods.notice = 100ms;
  settings.periods.grace = 500ms;
  return settings;
}

struct Dispatched {
  DispatchEnd end;
  std::vector<std::string> log;
  long long returned_at = 0;  // ms
  std::vector<std::string> abandoned{};
  std::size_t most_at_once = 0;
};

long long ms_of(TimePoint at) {
  return std::chrono::duration_cast<milliseconds>(at.time_since_epoch()).count();
}

// Runs the script through the schedule of one worker or of several.
Dispatched dispatch(std::vector<Scripted> cases, const DispatchSettings& settings,
                    bool fail_fast = false, std::optional<milliseconds> stop_at = std::nullopt) {
  StopRequest stop;
  Script script(std::move(cases), stop);
  if (stop_at) script.stop_at(*stop_at);
  const DispatchEvents events = script.events(fail_fast);
  if (settings.workers == 1) {
    FakeStarter starter(script);
    const DispatchEnd end =
        detail::dispatch_serially(script.plan(), settings, events, stop, starter);
    return {end, script.lines(), ms_of(script.now())};
  }
  FakeWorkers workers(script);
  const DispatchEnd end =
      detail::dispatch_in_parallel(script.plan(), settings, events, stop, workers);
  return {end, script.lines(), ms_of(script.now()), workers.abandoned(), workers.most_at_once()};
}

using Log = std::vector<std::string>;

TEST(Dispatch, OneWorkerRunsEachCaseOnAThreadOfItsOwnInPlanOrder) {
  const Dispatched run = dispatch(
      {{"a", 30ms}, {.name = "b", .runs_for = 250ms, .fails = true}, {"c", 10ms}}, settings_for(1));
  EXPECT_EQ(run.end, DispatchEnd::completed);
  // No notice: with one worker the case on its thread is all there is to watch.
  EXPECT_EQ(run.log, (Log{"0 start a", "0 run a on a thread named a", "30 a returns",
                          "30 done a ok", "30 start b", "30 run b on a thread named b",
                          "280 b returns", "280 done b failed", "280 start c",
                          "280 run c on a thread named c", "290 c returns", "290 done c ok"}));
}

TEST(Dispatch, SeveralWorkersStartInPlanOrderWithinTheBoundAndNoticeALongCaseOnce) {
  const Dispatched run = dispatch({{"a", 50ms},
                                   {"long", 250ms},
                                   {"c", 30ms},
                                   {.name = "skipped", .ignored = true},
                                   {"e", 15ms},
                                   {"f", 10ms}},
                                  settings_for(2));
  EXPECT_EQ(run.end, DispatchEnd::completed);
  // The notice comes at 100 ms, when the long case has run for the notice period; its later
  // deadlines and those of finished cases give none.
  EXPECT_EQ(run.log,
            (Log{"0 start a", "0 start long", "50 a ends", "50 done a ok", "50 start c",
                 "80 c ends", "80 done c ok", "80 start skipped", "80 done skipped ignored",
                 "80 start e", "95 e ends", "95 done e ok", "95 start f", "100 notice long",
                 "105 f ends", "105 done f ok", "250 long ends", "250 done long ok"}));
  EXPECT_EQ(run.most_at_once, 2u);
  EXPECT_TRUE(run.abandoned.empty());

  const Dispatched wide = dispatch({{"a", 10ms}, {"b", 20ms}, {"c", 30ms}}, settings_for(8));
  EXPECT_EQ(wide.log, (Log{"0 start a", "0 start b", "0 start c", "10 a ends", "10 done a ok",
                           "20 b ends", "20 done b ok", "30 c ends", "30 done c ok"}));
}

// A case that starts once a slow report is written counts its notice period from its start, not
// from the wake-up that brought the finished case.
TEST(Dispatch, ACaseStartedAfterASlowReportGetsItsNoticeOnTime) {
  const Dispatched run = dispatch(
      {{.name = "a", .runs_for = 10ms, .report_takes = 60ms}, {"long", 300ms}, {"b", 200ms}},
      settings_for(2));
  EXPECT_EQ(run.end, DispatchEnd::completed);
  EXPECT_EQ(run.log, (Log{"0 start a", "0 start long", "10 a ends", "10 done a ok", "70 start b",
                          "100 notice long", "170 notice b", "270 b ends", "270 done b ok",
                          "300 long ends", "300 done long ok"}));
}

TEST(Dispatch, RunTestsOffReportsEveryCaseIgnoredWithoutRunningIt) {
  struct Row {
    std::size_t workers;
    Log log;
  };
  const std::vector<Row> rows = {
      {1, {"0 start a", "0 done a ignored", "0 start b", "0 done b ignored"}},
      {3, {"0 start a", "0 start b", "0 done a ignored", "0 done b ignored"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.workers);
    DispatchSettings settings = settings_for(row.workers);
    settings.run_tests = false;
    const Dispatched run = dispatch({{.name = "a", .runs_for = 10ms}, {.name = "b"}}, settings);
    EXPECT_EQ(run.end, DispatchEnd::completed);
    EXPECT_EQ(run.log, row.log);
  }
}

TEST(Dispatch, FailFastWithOneWorkerStartsNothingMore) {
  const Dispatched run =
      dispatch({{"a", 10ms}, {.name = "b", .runs_for = 10ms, .fails = true}, {"c", 10ms}},
               settings_for(1), true);
  EXPECT_EQ(run.end, DispatchEnd::stopped);
  EXPECT_EQ(run.log.back(), "20 done b failed");
  EXPECT_EQ(std::count(run.log.begin(), run.log.end(), "20 start c"), 0);
}

// Fail-fast with several workers: no case starts after the failure, the children of the running
// cases are ended, and the grace lets those that end with them finish unreported; one that runs
// on regardless is abandoned when the grace is over.
TEST(Dispatch, FailFastEndsTheRunningCasesAndAbandonsThoseThatRunOn) {
  const Dispatched run = dispatch({{.name = "fails", .runs_for = 10ms, .fails = true},
                                   {.name = "ends_with_children", .ends_after_children = 20ms},
                                   {.name = "runs_on"},
                                   {.name = "never_started", .runs_for = 10ms}},
                                  settings_for(3), true);
  EXPECT_EQ(run.end, DispatchEnd::stopped);
  EXPECT_EQ(run.log,
            (Log{"0 start fails", "0 start ends_with_children", "0 start runs_on", "10 fails ends",
                 "10 done fails failed", "10 children ended", "30 ends_with_children ends"}));
  EXPECT_EQ(run.abandoned, (std::vector<std::string>{"runs_on"}));
  EXPECT_EQ(run.returned_at, 510);  // the failure at 10 ms, then the whole grace
}

TEST(Dispatch, AStopRequestEndsTheRunAndNothingIsReportedAfterIt) {
  // "a" ends at the very moment the stop comes: its result is dropped as well. The others end
  // soon after their children: the dispatch returns then, not at the end of the grace.
  const Dispatched parallel =
      dispatch({{.name = "a", .runs_for = 40ms},
                {.name = "b", .ends_after_children = 5ms},
                {.name = "c", .runs_for = 500ms, .ends_after_children = 8ms},
                {.name = "d", .runs_for = 5ms}},
               settings_for(3), false, 40ms);
  EXPECT_EQ(parallel.end, DispatchEnd::interrupted);
  EXPECT_EQ(parallel.log, (Log{"0 start a", "0 start b", "0 start c", "40 stop requested",
                               "40 a ends", "40 children ended", "45 b ends", "48 c ends"}));
  EXPECT_TRUE(parallel.abandoned.empty());
  EXPECT_EQ(parallel.returned_at, 48);

  // One worker: the stop ends the children of the case at once, and the case that then returns
  // is not reported.
  const Dispatched serial = dispatch({{.name = "a", .runs_for = 10ms},
                                      {.name = "b", .runs_for = 500ms, .ends_after_children = 5ms},
                                      {.name = "c", .runs_for = 10ms}},
                                     settings_for(1), false, 40ms);
  EXPECT_EQ(serial.end, DispatchEnd::interrupted);
  EXPECT_EQ(serial.log, (Log{"0 start a", "0 run a on a thread named a", "10 a returns",
                             "10 done a ok", "10 start b", "10 run b on a thread named b",
                             "40 stop requested", "40 children ended", "45 b returns"}));
}

TEST(Dispatch, AReportThatThrowsEndsTheRunningCasesFirst) {
  StopRequest stop;
  Script script({{.name = "a", .runs_for = 10ms},
                 {.name = "b", .ends_after_children = 5ms},
                 {.name = "c", .runs_for = 10ms}},
                stop);
  FakeWorkers workers(script);
  EXPECT_THROW(detail::dispatch_in_parallel(script.plan(), settings_for(2),
                                            script.events(false, true), stop, workers),
               OutputError);
  EXPECT_EQ(script.lines(), (Log{"0 start a", "0 start b", "10 a ends", "10 done a ok",
                                 "10 children ended", "15 b ends"}));
  EXPECT_TRUE(workers.abandoned().empty());
}

// Where one worker cannot have a thread: a system out of threads runs the case on the driver;
// any other failure ends the run. The harness's own failure around a case fails that case.
TEST(Dispatch, OneWorkerWithoutAThreadOrWithAFailingCase) {
  const Dispatched run = dispatch(
      {{.name = "a", .runs_for = 10ms, .thread_error = std::errc::resource_unavailable_try_again},
       {.name = "b", .runs_for = 10ms, .throws = true}},
      settings_for(1));
  EXPECT_EQ(run.end, DispatchEnd::completed);
  EXPECT_EQ(run.log, (Log{"0 start a", "0 run a on the driver", "10 a returns", "10 done a ok",
                          "10 start b", "10 run b on a thread named b",
                          "10 done b failed: the harness could not run the case"}));

  StopRequest stop;
  Script script(
      {{.name = "a", .runs_for = 10ms, .thread_error = std::errc::operation_not_permitted}}, stop);
  FakeStarter starter(script);
  try {
    detail::dispatch_serially(script.plan(), settings_for(1), script.events(false), stop, starter);
    ADD_FAILURE() << "a thread that cannot start for another reason must end the run";
  } catch (const FatalError& error) {
    EXPECT_EQ(std::string(error.what()),
              "failed to spawn thread to run test: " +
                  std::make_error_code(std::errc::operation_not_permitted).message());
  }
}

}  // namespace
}  // namespace harness
