// Application events on their way to the pages: Broadcast hands one event
// to every connected page, each of which has a bounded queue of its own that
// its Server-Sent-Events stream drains. Broadcasting never waits for a page:
// a page that falls behind by more than the queue's room loses its oldest
// events.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mt::platform::shell {

class EventHub {
 public:
  static constexpr size_t kDefaultQueueLimit = 1024;

  // One connected page.
  class Client {
   public:
    enum class Wait { kMessage, kTimeout, kClosed };
    // Waits until an event is queued, the time passes or the hub closes.
    Wait Next(std::chrono::milliseconds timeout, std::string& message);
    // Events lost because the queue was full.
    uint64_t Dropped() const;

   private:
    friend class EventHub;
    explicit Client(size_t limit) : limit_(limit) {}
    void Push(const std::string& message);
    void Close();

    const size_t limit_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::string> queue_;
    bool closed_ = false;
    uint64_t dropped_ = 0;
  };

  explicit EventHub(size_t queue_limit = kDefaultQueueLimit) : limit_(queue_limit) {}

  // Sends {"name": name, "data": payload} to every page. `payload_json` is
  // one JSON value ("" is null; invalid text is sent as null). Safe from any
  // thread.
  void Broadcast(std::string_view name, std::string_view payload_json);

  std::shared_ptr<Client> Subscribe();
  void Unsubscribe(const std::shared_ptr<Client>& client);
  // Ends every stream; later subscriptions end at once.
  void Close();
  size_t ClientCount() const;

  // The event as the streams send it: {"name":...,"data":...}.
  static std::string EncodeEvent(std::string_view name, std::string_view payload_json);

 private:
  const size_t limit_;
  mutable std::mutex mu_;
  std::vector<std::shared_ptr<Client>> clients_;
  bool closed_ = false;
};

}  // namespace mt::platform::shell
