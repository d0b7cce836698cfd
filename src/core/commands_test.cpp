// The command handler with fake fetches: which names run, that dispatching never waits for the request,
// that every invocation is answered exactly once, native_http_cancel, and native_save_file with an
// answered dialog on a real folder.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "commands.hpp"
#include "secret_commands.hpp"

namespace kestrin {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
// Every condition wait in these tests uses this as its timeout, so a lost answer or a stuck fetch
// makes the wait return false and fail the assertion instead of hanging the whole suite.
constexpr auto kPatience = 10s;  // only ever reached when something is broken

// Records the one answer of an invocation and lets the test wait for it.
class RecordingReply : public Reply {
 public:
  // Both kinds of answer go through settle, so answers_ counts resolves and rejects alike; a
  // second answer of either kind raises the count to 2, which is how the tests' answers() checks
  // catch a double answer.
  void resolve(Json result) override { settle([&] { result_ = std::move(result); }); }
  void reject(std::string message) override { settle([&] { rejection_ = std::move(message); }); }

  // Returns false only when no answer came within kPatience; the predicate form also covers an
  // answer that landed before the wait began and any spurious wakeup.
  bool wait() {
    std::unique_lock lock(mutex_);
    return settled_.wait_for(lock, kPatience, [this] { return answers_ > 0; });
  }
  // A snapshot that never blocks, used to show that nothing has come back yet while a fetch is
  // still held.
  bool answered() {
    std::lock_guard lock(mutex_);
    return answers_ > 0;
  }
  int answers() {
    std::lock_guard lock(mutex_);
    return answers_;
  }
  std::optional<Json> result() {
    std::lock_guard lock(mutex_);
    return result_;
  }
  std::optional<std::string> rejection() {
    std::lock_guard lock(mutex_);
    return rejection_;
  }

 private:
  // The record runs under the lock together with the count, so a reader never sees answers_ raised
  // before the value is stored; the notification is sent after the lock is dropped so a woken
  // waiter can take the mutex at once.
  template <typename F>
  void settle(F record) {
    {
      std::lock_guard lock(mutex_);
      ++answers_;
      record();
    }
    settled_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable settled_;
  // Counts every answer, not just the first; the tests expect exactly 1 per invocation.
  int answers_ = 0;
  std::optional<Json> result_;
  std::optional<std::string> rejection_;
};

// A fetch that holds each request until the test releases it, then answers with `response`.
class GatedFetch {
 public:
  // The same response is copied to every held call, so all requests through one gate get identical
  // answers.
  explicit GatedFetch(NativeHttpResponse response) : response_(std::move(response)) {}
  ~GatedFetch() { release(); }  // never leave a worker blocked, even when a test fails early

  // The returned lambda captures this, so the GatedFetch must outlive every call made through it.
  // Each call records its request and calling thread, wakes wait_for_calls, blocks until release,
  // then calls done outside the lock so the handler's answer never runs under the gate's mutex.
  AsyncFetch function() {
    return [this](NativeHttpRequest request, std::function<void(NativeHttpResponse)> done) {
      std::unique_lock lock(mutex_);
      requests_.push_back(std::move(request));
      threads_.push_back(std::this_thread::get_id());
      changed_.notify_all();
      // While blocked here the lock is released, so other workers can record their own requests at
      // the same time; that is how two held calls are seen at once.
      changed_.wait_for(lock, kPatience, [this] { return released_; });
      lock.unlock();
      done(response_);
    };
  }
  // Uses >= so calls made before the wait still count: wait_for_calls(1) after two arrivals
  // returns true at once.
  bool wait_for_calls(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return requests_.size() >= count; });
  }
  // One-way: released_ never goes back to false, so after release every later call passes straight
  // through to done.
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }
  // Returns a copy taken under the lock, so the test can inspect it while workers keep appending.
  std::vector<NativeHttpRequest> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::vector<std::thread::id> threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  NativeHttpResponse response_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  std::vector<NativeHttpRequest> requests_;
  std::vector<std::thread::id> threads_;
};

// A handler without cancellation, for the tests of native_http_fetch alone.
bool dispatch_command(Invocation invocation, WorkerPool& pool, const AsyncFetch& fetch) {
  // Each call builds a throwaway CommandHandler with an empty cancellation function. dispatch
  // reports whether the name was taken and leaves an unknown name unanswered; handle answers it
  // with a rejection.
  return CommandHandler(pool, fetch, {}).dispatch(std::move(invocation));
}
void handle_invocation(Invocation invocation, WorkerPool& pool, const AsyncFetch& fetch) {
  CommandHandler(pool, fetch, {}).handle(std::move(invocation));
}

// The object form of the request; headers is required even when empty, and there is no id.
const Json kValidArgs = Json::parse(R"({"request":{"url":"https://h/v1/meta","method":"GET","headers":{}}})");

// A 201 rather than 200, so a result can be told apart from a default or made-up response.
NativeHttpResponse created_response() {
  NativeHttpResponse response;
  response.ok = true;
  response.status = 201;
  response.status_text = "Created";
  response.headers = {{"content-type", "application/json"}};
  response.body = R"({"id":"x"})";
  return response;
}

// --- Names ----------------------------------------------------------------------------------------

class OtherCommand : public testing::TestWithParam<std::string> {};

// The name match is exact: case, surrounding whitespace, a hyphen, a trailing NUL, truncation and
// the empty name each miss.
TEST_P(OtherCommand, IsNotFoundAndNeverRuns) {
  const std::string name = GetParam();
  int calls = 0;
  const AsyncFetch counting = [&](NativeHttpRequest, std::function<void(NativeHttpResponse)>) { ++calls; };
  auto dropped = std::make_shared<RecordingReply>();
  auto rejected = std::make_shared<RecordingReply>();
  {
    WorkerPool pool(2);
    EXPECT_FALSE(dispatch_command({name, kValidArgs, dropped}, pool, counting));
    handle_invocation({name, kValidArgs, rejected}, pool, counting);
  }  // the pool has run everything it was given
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(dropped->answers(), 0);  // dispatch_command alone drops it; the bridge answers
  ASSERT_EQ(rejected->answers(), 1);
  EXPECT_EQ(rejected->rejection(), "Command " + name + " not found");
}

// The NUL case is built with an explicit length of 18, the 17 characters of native_http_fetch plus
// the NUL, because a plain literal would stop at the NUL and repeat the valid name.
INSTANTIATE_TEST_SUITE_P(Names, OtherCommand,
                         testing::Values("Native_http_fetch", "NATIVE_HTTP_FETCH", "native_http_fetch ",
                                         "native_http_cancel ", "Native_http_cancel",
                                         " native_http_fetch", "native_http_fetch\n", "native-http-fetch",
                                         std::string("native_http_fetch\0", 18), "native_http_fetc", "", "other"));

TEST(FetchCommand, ExactNameIsHandledOnAWorkerAndDispatchDoesNotWait) {
  GatedFetch fetch(created_response());
  auto reply = std::make_shared<RecordingReply>();
  WorkerPool pool(2);

  // true means the name was taken; the call returns before the fetch has answered.
  EXPECT_TRUE(dispatch_command({"native_http_fetch", kValidArgs, reply}, pool, fetch.function()));
  // Back here while the request is still held inside the fetch.
  ASSERT_TRUE(fetch.wait_for_calls(1));
  // Still unanswered while the fetch is held, which shows dispatch did not wait for the response.
  EXPECT_FALSE(reply->answered());
  // The fetch ran on a pool worker, not on the thread that dispatched.
  EXPECT_NE(fetch.threads().at(0), std::this_thread::get_id());

  fetch.release();
  ASSERT_TRUE(reply->wait());
  ASSERT_TRUE(reply->result().has_value());
  const Json result = *reply->result();
  // The result renames status_text to statusText and has no error key when the response carries
  // none.
  EXPECT_EQ(result["ok"], true);
  EXPECT_EQ(result["status"], 201);
  EXPECT_EQ(result["statusText"], "Created");
  EXPECT_EQ(result["headers"]["content-type"], "application/json");
  EXPECT_EQ(result["body"], R"({"id":"x"})");
  EXPECT_FALSE(result.contains("error"));
  EXPECT_EQ(reply->answers(), 1);
}

TEST(FetchCommand, PassesTheRequestAsReadAndAFailureRecordAsAResult) {
  NativeHttpResponse failure;
  failure.error = "error sending request for url (https://nowhere.invalid/)";
  GatedFetch fetch(failure);
  // Released before any call, so the single worker's fetch answers at once.
  fetch.release();
  auto reply = std::make_shared<RecordingReply>();
  {
    WorkerPool pool(1);
    // The array form gives url, method, headers and body by position; the method stays lowercase
    // and the headers keep their written order, B before a, rather than being sorted.
    handle_invocation({"native_http_fetch",
                       Json::parse(R"({"request":["https://nowhere.invalid/","post",{"B":"1","a":"2"},"{}"]})"), reply},
                      pool, fetch.function());
    ASSERT_TRUE(reply->wait());
  }
  const auto requests = fetch.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.url, "https://nowhere.invalid/");
  EXPECT_EQ(request.method, "post");
  EXPECT_EQ(request.headers, (std::vector<std::pair<std::string, std::string>>{{"B", "1"}, {"a", "2"}}));
  EXPECT_EQ(request.body, "{}");
  ASSERT_TRUE(reply->result().has_value());
  // A transport failure is resolved, not rejected: the response sets only error, and the result
  // shows status 0 with the error text.
  EXPECT_EQ((*reply->result())["status"], 0);
  EXPECT_EQ((*reply->result())["error"], "error sending request for url (https://nowhere.invalid/)");
}

TEST(FetchCommand, BadArgumentIsRejectedWithoutFetching) {
  int calls = 0;
  const AsyncFetch counting = [&](NativeHttpRequest, std::function<void(NativeHttpResponse)>) { ++calls; };
  auto reply = std::make_shared<RecordingReply>();
  {
    WorkerPool pool(1);
    // headers is left out, so parsing fails before any fetch is made.
    handle_invocation(
        {"native_http_fetch", Json::parse(R"({"request":{"url":"https://h/","method":"GET"}})"), reply}, pool,
        counting);
  }
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(reply->answers(), 1);
  EXPECT_EQ(reply->rejection(), "invalid args `request` for command `native_http_fetch`: missing field `headers`");
}

// Whatever the fetch does wrong, the page still gets exactly one answer.
struct MisbehavingFetch {
  // Shown as the test case's name through PrintTo.
  const char* name;
  AsyncFetch fetch;
  // The exact rejection the page must receive for this fetch.
  std::string rejection;
};

// Lets gtest print the case by name instead of dumping the struct's bytes.
void PrintTo(const MisbehavingFetch& c, std::ostream* os) { *os << c.name; }

class Misbehaving : public testing::TestWithParam<MisbehavingFetch> {};

TEST_P(Misbehaving, StillAnswersOnce) {
  auto reply = std::make_shared<RecordingReply>();
  {
    WorkerPool pool(1);
    // The pool is destroyed at the closing brace, so the task has finished before the answer is
    // counted.
    handle_invocation({"native_http_fetch", kValidArgs, reply}, pool, GetParam().fetch);
  }
  ASSERT_EQ(reply->answers(), 1);
  EXPECT_EQ(reply->rejection(), GetParam().rejection);
}

// Three ways a fetch can fail: never calling done must still produce a rejection once the task
// ends; a thrown exception's message is carried into the rejection; and calling an empty
// AsyncFetch throws std::bad_function_call, whose message is carried the same way.
INSTANTIATE_TEST_SUITE_P(
    Fetches, Misbehaving,
    testing::Values(
        MisbehavingFetch{"DropsTheCallback", [](NativeHttpRequest, std::function<void(NativeHttpResponse)>) {},
                         "native_http_fetch ended without a result"},
        MisbehavingFetch{"Throws",
                         [](NativeHttpRequest, std::function<void(NativeHttpResponse)>) {
                           throw std::runtime_error("no client");
                         },
                         "native_http_fetch failed: no client"},
        MisbehavingFetch{"Empty", AsyncFetch{}, "native_http_fetch failed: bad_function_call"}));

TEST(FetchCommand, CallbackCalledTwiceAnswersOnce) {
  auto reply = std::make_shared<RecordingReply>();
  {
    WorkerPool pool(1);
    handle_invocation({"native_http_fetch", kValidArgs, reply}, pool,
                      [](NativeHttpRequest, std::function<void(NativeHttpResponse)> done) {
                        // The first call to done is the answer; the second, with a default
                        // response, must be ignored, so the result keeps status 201.
                        done(created_response());
                        done(NativeHttpResponse{});
                      });
  }
  ASSERT_EQ(reply->answers(), 1);
  ASSERT_TRUE(reply->result().has_value());
  EXPECT_EQ((*reply->result())["status"], 201);
}

TEST(FetchCommand, TwoHundredConcurrentInvocationsAreAllAnswered) {
  constexpr std::size_t kCount = 200;
  // The fetch keeps every callback, like a transfer loop with all requests in flight at once.
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::pair<std::string, std::function<void(NativeHttpResponse)>>> in_flight;
  // Stores each callback with its url and returns without answering, so workers are freed at once
  // and 4 workers can start all 200 fetches.
  const AsyncFetch holding = [&](NativeHttpRequest request, std::function<void(NativeHttpResponse)> done) {
    {
      std::lock_guard lock(mutex);
      in_flight.emplace_back(request.url, std::move(done));
    }
    arrived.notify_all();
  };

  std::vector<std::shared_ptr<RecordingReply>> replies;
  for (std::size_t i = 0; i < kCount; ++i) replies.push_back(std::make_shared<RecordingReply>());
  WorkerPool pool(4);
  {
    // jthreads join at the closing brace, so all 200 handle calls have returned before the test
    // waits for the callbacks.
    std::vector<std::jthread> pages;  // several threads invoke at once, as several callbacks of the bridge could
    for (std::size_t t = 0; t < 4; ++t) {
      pages.emplace_back([&, t] {
        // Thread t takes every fourth index starting at t: thread 1 handles 1, 5, 9 up to 197,
        // fifty invocations per thread.
        for (std::size_t i = t; i < kCount; i += 4) {
          const Json args{{"request", {{"url", "https://h/" + std::to_string(i)}, {"method", "GET"}, {"headers", Json::object()}}}};
          handle_invocation({"native_http_fetch", args, replies[i]}, pool, holding);
        }
      });
    }
  }
  std::unique_lock lock(mutex);
  // Waits until all 200 callbacks are held.
  ASSERT_TRUE(arrived.wait_for(lock, kPatience, [&] { return in_flight.size() == kCount; }));
  // Moved out under the lock so the answers are delivered without holding the mutex the fetch
  // uses.
  auto answering = std::move(in_flight);
  lock.unlock();
  // Answered in reverse order of arrival: each reply must still get its own result.
  for (auto it = answering.rbegin(); it != answering.rend(); ++it) {
    NativeHttpResponse response;
    response.ok = true;
    response.status = 200;
    // The url serves as the body, so each answer names the request it belongs to and a mixed-up
    // reply shows.
    response.body = it->first;
    it->second(response);
  }
  for (std::size_t i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(replies[i]->wait());
    EXPECT_EQ(replies[i]->answers(), 1);
    ASSERT_TRUE(replies[i]->result().has_value());
    EXPECT_EQ((*replies[i]->result())["body"], "https://h/" + std::to_string(i));
  }
}

// --- native_http_cancel ----------------------------------------------------------------------------------

Json fetch_args(const std::string& id) {
  // Adds an id, which cancellation and end_page refer to; the url also carries the id so each
  // request differs.
  return {{"request", {{"url", "https://h/" + id}, {"method", "GET"}, {"headers", Json::object()}, {"id", id}}}};
}

/// Records the ids the handler asks to abandon.
struct CancelLog {
  // Guards ids, since cancellation may be called from any thread.
  std::mutex mutex;
  std::vector<std::string> ids;
  AsyncCancel function() {
    return [this](std::string id) {
      std::lock_guard lock(mutex);
      ids.push_back(std::move(id));
    };
  }
  std::vector<std::string> taken() {
    std::lock_guard lock(mutex);
    return ids;
  }
};

TEST(CancelCommand, BeforeTheFetchStartsRejectsItAndNothingIsSent) {
  int fetches = 0;
  CancelLog cancels;
  auto fetch_reply = std::make_shared<RecordingReply>();
  auto cancel_reply = std::make_shared<RecordingReply>();
  {
    WorkerPool pool(1);
    std::promise<void> gate;
    // The only worker blocks on this gate, so the fetch that follows is queued but cannot start.
    pool.post([opened = gate.get_future().share()] { opened.wait(); });  // the only worker is busy
    CommandHandler commands(pool, [&](NativeHttpRequest, std::function<void(NativeHttpResponse)>) { ++fetches; },
                            cancels.function());
    commands.handle({"native_http_fetch", fetch_args("early"), fetch_reply});
    // Rejection and result are checked right after handle with no wait, so both answers are
    // already in place when handle returns.
    commands.handle({"native_http_cancel", {{"id", "early"}}, cancel_reply});
    // Answered at once, while the fetch's task still waits for a worker.
    EXPECT_EQ(fetch_reply->rejection(), std::string(kCancelledRejection));
    EXPECT_EQ(cancel_reply->result(), Json(nullptr));
    // Opening the gate lets the queued fetch task run as the pool drains at the brace, yet fetches
    // stays 0: a cancelled task never calls the fetch.
    gate.set_value();
  }
  EXPECT_EQ(fetches, 0);
  EXPECT_EQ(cancels.taken(), std::vector<std::string>{});  // nothing was running to abandon
  EXPECT_EQ(fetch_reply->answers(), 1);
}

TEST(CancelCommand, WhileRunningAbandonsTheTransferAndItsLateResultIsDropped) {
  GatedFetch fetch(created_response());
  CancelLog cancels;
  auto fetch_reply = std::make_shared<RecordingReply>();
  auto twin = std::make_shared<RecordingReply>();
  auto cancel_reply = std::make_shared<RecordingReply>();
  WorkerPool pool(2);
  CommandHandler commands(pool, fetch.function(), cancels.function());
  commands.handle({"native_http_fetch", fetch_args("busy"), fetch_reply});
  ASSERT_TRUE(fetch.wait_for_calls(1));
  // The id from the arguments travels with the request to the fetch.
  EXPECT_EQ(fetch.requests().at(0).id, "busy");
  // The page keeps ids unique: a second fetch with a running one's id is refused.
  commands.handle({"native_http_fetch", fetch_args("busy"), twin});
  // Checked with no wait: the refusal is given inside handle.
  EXPECT_EQ(twin->rejection(), "native_http_fetch: the request id \"busy\" is already in use");

  // Cancelling a running fetch rejects it at once and passes its id to the cancel function.
  commands.handle({"native_http_cancel", {{"id", "busy"}}, cancel_reply});
  EXPECT_EQ(fetch_reply->rejection(), std::string(kCancelledRejection));
  EXPECT_EQ(cancel_reply->result(), Json(nullptr));
  ASSERT_FALSE(cancels.taken().empty());
  EXPECT_EQ(cancels.taken().front(), "busy");

  // After release the held call runs done with the 201 response.
  fetch.release();  // the transfer's own result comes later and changes nothing
  ASSERT_TRUE(fetch.wait_for_calls(1));
  // Gives that late done time to reach the handler before checking that the count is still 1 and
  // no result was recorded.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(fetch_reply->answers(), 1);
  EXPECT_EQ(fetch_reply->result(), std::nullopt);
}

TEST(CancelCommand, BadArgumentsAreRejectedAndUnknownIdsAreHarmless) {
  CancelLog cancels;
  WorkerPool pool(1);
  CommandHandler commands(pool, AsyncFetch{}, cancels.function());
  // Each row pairs arguments with the expected rejection, or nullopt when the cancel must resolve
  // with null; the first three are malformed, the last two are ids that name no fetch.
  const std::vector<std::pair<Json, std::optional<std::string>>> table{
      {Json::object(), "invalid args `id` for command `native_http_cancel`: expected an object with a text `id`"},
      {{{"id", 7}}, "invalid args `id` for command `native_http_cancel`: expected an object with a text `id`"},
      {nullptr, "invalid args `id` for command `native_http_cancel`: expected an object with a text `id`"},
      {{{"id", "never-started"}}, std::nullopt},
      {{{"id", ""}}, std::nullopt},
  };
  for (const auto& [args, rejection] : table) {
    SCOPED_TRACE(args.dump());
    auto reply = std::make_shared<RecordingReply>();
    commands.handle({"native_http_cancel", args, reply});
    ASSERT_EQ(reply->answers(), 1);
    EXPECT_EQ(reply->rejection(), rejection);
    if (!rejection) {
      EXPECT_EQ(reply->result(), Json(nullptr));
    }
  }
  // The cancel function is never called, not even for ids that parse but match nothing.
  EXPECT_EQ(cancels.taken(), std::vector<std::string>{});
}

TEST(EndPage, AbandonsEveryFetchOfThePageWithOrWithoutAnId) {
  GatedFetch fetch(created_response());
  CancelLog cancels;
  WorkerPool pool(2);
  CommandHandler commands(pool, fetch.function(), cancels.function());
  auto named = std::make_shared<RecordingReply>();
  auto anonymous = std::make_shared<RecordingReply>();
  commands.handle({"native_http_fetch", fetch_args("named"), named});
  // kValidArgs has no id, yet the request still goes out with one.
  commands.handle({"native_http_fetch", kValidArgs, anonymous});
  ASSERT_TRUE(fetch.wait_for_calls(2));

  commands.end_page();  // the page reloads
  EXPECT_EQ(named->rejection(), std::string(kCancelledRejection));
  EXPECT_EQ(anonymous->rejection(), std::string(kCancelledRejection));
  auto abandoned = cancels.taken();
  // Both lists are sorted because the order in which end_page abandons transfers is not fixed.
  std::sort(abandoned.begin(), abandoned.end());
  std::vector<std::string> sent;
  for (const auto& request : fetch.requests()) sent.push_back(request.id);
  std::sort(sent.begin(), sent.end());
  // Holds only if the anonymous request was sent with an id and end_page cancelled that same id.
  EXPECT_EQ(abandoned, sent);  // both transfers, each by the id its request went out with
  EXPECT_EQ(abandoned.size(), 2U);
  fetch.release();
  // Lets the released calls' late results reach the handler, which must drop them.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(named->answers(), 1);
  EXPECT_EQ(anonymous->answers(), 1);
  // A later page starts afresh.
  auto later = std::make_shared<RecordingReply>();
  // Reusing the id named shows end_page freed it; the gate stays released, so this fetch answers
  // at once.
  commands.handle({"native_http_fetch", fetch_args("named"), later});
  ASSERT_TRUE(later->wait());
  EXPECT_EQ(later->result().value_or(Json())["status"], 201);
}

}  // namespace
}  // namespace kestrin

// --- native_save_file --------------------------------------------------------------------------------

namespace kestrin {
namespace {

// A save dialog answered by the test: it records the name offered and answers with `answer`.
struct AnsweredDialog {
  // nullopt plays a dialog the user cancelled; a path plays the location the user picked.
  std::optional<std::string> answer;
  std::vector<std::string> offered;
  ChooseSavePath function() {
    // Records the suggested name and answers at once, before returning.
    return [this](std::string name, std::function<void(std::optional<std::string>)> chosen) {
      offered.push_back(std::move(name));
      chosen(answer);
    };
  }
};

// Runs one save through its own one-worker handler whose fetch fails the test if ever called;
// dispatch must take the name and an answer must come within kPatience.
std::shared_ptr<RecordingReply> save_file(AnsweredDialog& dialog, const Json& args) {
  auto reply = std::make_shared<RecordingReply>();
  WorkerPool pool(1);
  const AsyncFetch never = [](NativeHttpRequest, std::function<void(NativeHttpResponse)>) { FAIL() << "fetched"; };
  CommandHandler handler(pool, never, {}, dialog.function());
  EXPECT_TRUE(handler.dispatch({std::string(kSaveFileCommand), args, reply}));
  EXPECT_TRUE(reply->wait());
  return reply;
}

std::filesystem::path fresh_folder(const std::string& name) {
  // The process id in the name keeps concurrent runs apart; removing first clears a leftover so
  // the entry counts start from zero.
  auto folder = std::filesystem::temp_directory_path() / ("kestrin-save-command-" + std::to_string(::getpid()) + name);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(SaveFileCommand, WritesTheContentsOnlyToThePathTheUserChose) {
  const auto folder = fresh_folder("chosen");
  const auto chosen = folder / "picked by the user.csv";
  AnsweredDialog dialog{chosen.string(), {}};
  // The page asks for a name with parent folders; the dialog must be offered only Article.csv, and
  // the file goes to the dialog's path.
  const auto reply = save_file(dialog, Json{{"name", "../../etc/Article.csv"}, {"contents", "id,title\r\n1,A\r\n"}});
  EXPECT_EQ(reply->result(), Json("saved"));
  EXPECT_EQ(dialog.offered, std::vector<std::string>{"Article.csv"});  // a name only, never a folder of the page
  std::ifstream in(chosen, std::ios::binary);
  // Read in binary so the CRLF line ends compare byte for byte.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "id,title\r\n1,A\r\n");
  // Exactly one entry: the chosen file, with nothing else left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
  std::filesystem::remove_all(folder);
}

TEST(SaveFileCommand, ACancelledDialogWritesNothing) {
  const auto folder = fresh_folder("cancelled");
  AnsweredDialog dialog{std::nullopt, {}};
  const auto reply = save_file(dialog, Json{{"name", "Article.jsonl"}, {"contents", "{}\n"}});
  // A cancelled dialog is a result, not a rejection.
  EXPECT_EQ(reply->result(), Json("cancelled"));
  EXPECT_EQ(reply->answers(), 1);
  EXPECT_EQ(dialog.offered, std::vector<std::string>{"Article.jsonl"});
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  std::filesystem::remove_all(folder);
}

TEST(SaveFileCommand, AFailedWriteAndBadArgumentsAreRejected) {
  // The chosen folder does not exist, so the write fails after the dialog has answered.
  AnsweredDialog missing{"/nonexistent-kestrin-folder/a.csv", {}};
  const auto failed = save_file(missing, Json{{"name", "a.csv"}, {"contents", "x"}});
  ASSERT_TRUE(failed->rejection().has_value());
  // Only the prefix is fixed; the system's reason follows it and varies.
  EXPECT_TRUE(failed->rejection()->starts_with("The file was not saved: cannot create a file in the folder of "
                                               "/nonexistent-kestrin-folder/a.csv: "))
      << *failed->rejection();

  // Null, missing contents, missing name and a non-text name: each is rejected before any dialog
  // opens.
  for (const Json& args : {Json(nullptr), Json{{"name", "a.csv"}}, Json{{"contents", "x"}}, Json{{"name", 1}, {"contents", "x"}}}) {
    AnsweredDialog dialog{"/tmp/never-written", {}};
    const auto reply = save_file(dialog, args);
    EXPECT_EQ(reply->rejection(),
              "invalid args for command `native_save_file`: expected an object with a text `name` and `contents`");
    EXPECT_TRUE(dialog.offered.empty()) << args.dump();
  }
}

// A save in pieces through one handler: begin, appends in order, then finish or abort.
class SaveInPiecesCommands : public testing::Test {
 protected:
  // Waits for each answer before returning, so successive calls, and appends above all, reach the
  // handler strictly one after another.
  std::shared_ptr<RecordingReply> invoke(std::string_view command, const Json& args) {
    auto reply = std::make_shared<RecordingReply>();
    EXPECT_TRUE(handler.dispatch({std::string(command), args, reply}));
    EXPECT_TRUE(reply->wait());
    return reply;
  }
  // Sets the dialog's answer, then begins; the save's id comes back in an object result. On
  // anything else it records a failure and returns an empty id, so the following steps also fail
  // visibly.
  std::string begin(const std::filesystem::path& chosen) {
    dialog.answer = chosen.string();
    const auto reply = invoke(kSaveBeginCommand, Json{{"name", "Article.jsonl"}});
    const auto result = reply->result();
    if (!result || !result->is_object() || !result->contains("id")) {
      ADD_FAILURE() << reply->rejection().value_or(result ? result->dump() : "no answer");
      return {};
    }
    return (*result)["id"].get<std::string>();
  }
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Declared before handler because members are built in declaration order: dialog.function()
  // captures a dialog that already exists, and pool exists before the handler that uses it.
  AnsweredDialog dialog;
  WorkerPool pool{2};
  CommandHandler handler{pool, [](NativeHttpRequest, std::function<void(NativeHttpResponse)>) { FAIL() << "fetched"; }, {},
                         dialog.function()};
};

TEST_F(SaveInPiecesCommands, ThePiecesBecomeTheFileOnlyAtTheFinish) {
  const auto folder = fresh_folder("pieces");
  const auto chosen = folder / "export.jsonl";
  // A file already at the chosen path shows it is replaced only at the finish.
  std::ofstream(chosen) << "older";
  const std::string id = begin(chosen);
  std::string whole;
  for (int piece = 0; piece < 50; ++piece) {
    // Fifty lines {"n":0} to {"n":49}, each ending in a newline; whole is the expected file.
    const std::string chunk = "{\"n\":" + std::to_string(piece) + "}\n";
    whole += chunk;
    EXPECT_EQ(invoke(kSaveAppendCommand, Json{{"id", id}, {"chunk", chunk}})->result(), Json(nullptr));
  }
  // After all fifty appends the chosen file still holds its old text; the pieces go to a temporary
  // beside it.
  EXPECT_EQ(read(chosen), "older");
  EXPECT_EQ(invoke(kSaveFinishCommand, Json{{"id", id}})->result(), Json("saved"));
  EXPECT_EQ(read(chosen), whole);
  EXPECT_EQ(dialog.offered, std::vector<std::string>{"Article.jsonl"});
  // Ended: a further piece is refused.
  EXPECT_EQ(invoke(kSaveAppendCommand, Json{{"id", id}, {"chunk", "x"}})->rejection(),
            "The file was not saved: the save \"" + id + "\" is not in progress");
  // Only the finished file remains, so the temporary was moved into place or removed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
  std::filesystem::remove_all(folder);
}

TEST_F(SaveInPiecesCommands, AnAbortedOrCancelledSaveWritesNothing) {
  const auto folder = fresh_folder("aborted");
  const auto chosen = folder / "export.jsonl";
  std::ofstream(chosen) << "older";
  const std::string id = begin(chosen);
  EXPECT_EQ(invoke(kSaveAppendCommand, Json{{"id", id}, {"chunk", "partial"}})->result(), Json(nullptr));
  EXPECT_EQ(invoke(kSaveAbortCommand, Json{{"id", id}})->result(), Json(nullptr));
  // After an abort the id is gone, so finishing it is refused with the same text as an ended save.
  EXPECT_EQ(invoke(kSaveFinishCommand, Json{{"id", id}})->rejection(),
            "The file was not saved: the save \"" + id + "\" is not in progress");
  EXPECT_EQ(read(chosen), "older");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

  dialog.answer = std::nullopt;
  // A cancelled dialog at begin is a result and starts no save.
  EXPECT_EQ(invoke(kSaveBeginCommand, Json{{"name", "a.csv"}})->result(), Json("cancelled"));
  // One malformed argument set per command; only the invalid-args prefix naming each command is
  // checked.
  for (const auto& [command, args] : std::vector<std::pair<std::string_view, Json>>{
           {kSaveBeginCommand, Json{{"name", 1}}}, {kSaveAppendCommand, Json{{"id", "save-1"}}}, {kSaveFinishCommand, Json(nullptr)}}) {
    EXPECT_TRUE(invoke(command, args)->rejection().value_or("").starts_with("invalid args for command `" + std::string(command) + "`"))
        << command;
  }
  std::filesystem::remove_all(folder);
}

TEST_F(SaveInPiecesCommands, AnUnfinishedSaveIsDroppedWithThePage) {
  const auto folder = fresh_folder("page-gone");
  const auto chosen = folder / "export.jsonl";
  std::ofstream(chosen) << "older";
  const std::string id = begin(chosen);
  EXPECT_EQ(invoke(kSaveAppendCommand, Json{{"id", id}, {"chunk", "partial"}})->result(), Json(nullptr));
  // Two entries: the untouched chosen file and the temporary holding the pieces.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);  // the temporary beside it
  handler.end_page();
  // The temporary may be removed off the test thread, so this polls up to 500 times 10 ms, about 5
  // s, for the folder to shrink back to one entry.
  for (int i = 0; i < 500 && std::distance(std::filesystem::directory_iterator(folder), {}) != 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
  EXPECT_EQ(read(chosen), "older");
  // The save ended with the page, so its id no longer finishes anything.
  EXPECT_TRUE(invoke(kSaveFinishCommand, Json{{"id", id}})->rejection().has_value());
  std::filesystem::remove_all(folder);
}

// The keyring's commands over a keyring kept in a map: what each stores, reads and removes, and that no
// rejection, not even the keyring's own failure, carries the key.
TEST(SecretCommands, StoreReadAndDeleteThroughTheKeyring) {
  WorkerPool pool(1);
  std::mutex mutex;
  std::map<std::pair<std::string, std::string>, std::string> items;  // (connection, kind) -> key
  // Switches store into returning an error, to check how the keyring's own failure is reported.
  bool failing = false;
  Keyring keyring;
  keyring.store = [&](const std::string& connection, const std::string& kind, const std::string&, const std::string& secret)
      -> std::optional<std::string> {
    std::lock_guard lock(mutex);
    if (failing) return "the collection is locked";
    // The third argument is ignored; items are keyed by connection and kind only.
    items[{connection, kind}] = secret;
    return std::nullopt;
  };
  keyring.read = [&](const std::string& connection, const std::string& kind) -> KeyringRead {
    std::lock_guard lock(mutex);
    const auto found = items.find({connection, kind});
    // An empty KeyringRead stands for a missing key and shows up as a null result.
    return found == items.end() ? KeyringRead{} : KeyringRead{found->second, std::nullopt};
  };
  keyring.remove = [&](const std::string& connection) -> std::optional<std::string> {
    std::lock_guard lock(mutex);
    // Removes every kind stored for the connection: deleting c1 drops both api_key and
    // provider_key, and c2 stays.
    std::erase_if(items, [&](const auto& item) { return item.first.first == connection; });
    return std::nullopt;
  };
  // The keyring goes in as the fifth argument, with no save dialog.
  CommandHandler handler(pool, AsyncFetch{}, AsyncCancel{}, {}, keyring);
  const auto invoke = [&](std::string_view command, Json args) {
    auto reply = std::make_shared<RecordingReply>();
    EXPECT_TRUE(handler.dispatch(Invocation{std::string(command), std::move(args), reply}));
    EXPECT_TRUE(reply->wait());
    return reply;
  };
  const Json api{{"connection", "c1"}, {"kind", "api_key"}};
  // Read before anything is stored answers null, not a rejection.
  EXPECT_EQ(invoke(kSecretReadCommand, api)->result(), Json(nullptr));
  EXPECT_EQ(invoke(kSecretStoreCommand, Json{{"connection", "c1"}, {"kind", "api_key"}, {"secret", "k-1"}})->result(), Json(nullptr));
  EXPECT_EQ(invoke(kSecretStoreCommand, Json{{"connection", "c1"}, {"kind", "provider_key"}, {"secret", "p-1"}})->result(), Json(nullptr));
  EXPECT_EQ(invoke(kSecretStoreCommand, Json{{"connection", "c2"}, {"kind", "api_key"}, {"secret", "k-2"}})->result(), Json(nullptr));
  EXPECT_EQ(invoke(kSecretReadCommand, api)->result(), Json("k-1"));
  EXPECT_EQ(invoke(kSecretDeleteCommand, Json{{"connection", "c1"}})->result(), Json(nullptr));
  EXPECT_EQ(invoke(kSecretReadCommand, api)->result(), Json(nullptr));
  EXPECT_EQ(invoke(kSecretReadCommand, Json{{"connection", "c2"}, {"kind", "api_key"}})->result(), Json("k-2"));

  failing = true;
  const auto refused = invoke(kSecretStoreCommand, Json{{"connection", "c1"}, {"kind", "api_key"}, {"secret", "k-secret"}});
  // The keyring's message follows a fixed prefix; the secret k-secret does not appear.
  EXPECT_EQ(refused->rejection(), "The system keyring did not keep the key: the collection is locked");
  // Missing connection, an unknown kind, an empty secret and a bare string equal to the secret:
  // each is an invalid-args rejection whose text must not include k-secret.
  for (const auto& args : {Json{{"kind", "api_key"}, {"secret", "k-secret"}}, Json{{"connection", "c1"}, {"kind", "password"}, {"secret", "k-secret"}},
                           Json{{"connection", "c1"}, {"kind", "api_key"}, {"secret", ""}}, Json("k-secret")}) {
    const auto rejection = invoke(kSecretStoreCommand, args)->rejection();
    ASSERT_TRUE(rejection.has_value()) << args.dump();
    EXPECT_TRUE(rejection->starts_with("invalid args for command `native_secret_store`")) << *rejection;
    EXPECT_EQ(rejection->find("k-secret"), std::string::npos) << *rejection;
  }
}

TEST(SecretCommands, WithoutAKeyringEveryCommandIsRejected) {
  WorkerPool pool(1);
  CommandHandler handler(pool, AsyncFetch{}, AsyncCancel{});
  auto reply = std::make_shared<RecordingReply>();
  // The name is still taken, so dispatch returns true.
  EXPECT_TRUE(handler.dispatch(Invocation{std::string(kSecretReadCommand), Json{{"connection", "c1"}, {"kind", "api_key"}}, reply}));
  // Checked with no wait, so the rejection is already in place when dispatch returns.
  EXPECT_EQ(reply->rejection(), "native_secret_read: this program has no system keyring");
}

}  // namespace
}  // namespace kestrin
