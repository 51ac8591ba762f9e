/*
 * Fans each broadcast event out to per-page queues. The hub's mutex guards only the client list
 * and its closed flag. Each client has its own mutex and condition variable, which guard its
 * queue, drop count and closed flag. Broadcast and Close copy or swap the list under the hub lock
 * and then push to or close the clients outside that lock.
 */
#include "platform/shell/event_hub.h"

#include <algorithm>

#include "base/json.h"

namespace mt::platform::shell {

EventHub::Client::Wait EventHub::Client::Next(std::chrono::milliseconds timeout, std::string& message) {
  std::unique_lock lock(mu_);
  // Messages already queued are delivered even after Close, so a page drains what was queued
  // before it sees kClosed.
  cv_.wait_for(lock, timeout, [&] { return closed_ || !queue_.empty(); });
  if (!queue_.empty()) {
    message = std::move(queue_.front());
    queue_.pop_front();
    return Wait::kMessage;
  }
  return closed_ ? Wait::kClosed : Wait::kTimeout;
}

uint64_t EventHub::Client::Dropped() const {
  std::lock_guard lock(mu_);
  return dropped_;
}

void EventHub::Client::Push(const std::string& message) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    // At the limit the oldest message makes room. With a limit of 2 and A, B queued, pushing C
    // leaves B, C and counts one drop.
    if (queue_.size() >= limit_) {
      queue_.pop_front();
      ++dropped_;
    }
    queue_.push_back(message);
  }
  cv_.notify_one();
}

void EventHub::Client::Close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}

std::string EventHub::EncodeEvent(std::string_view name, std::string_view payload_json) {
  json::Writer w;
  w.BeginObject();
  w.Field("name", name);
  w.Key("data");
  if (payload_json.empty()) {
    w.Null();
  } else {
    w.Raw(payload_json);  // invalid text comes out as null
  }
  w.EndObject();
  return w.Take();
}

void EventHub::Broadcast(std::string_view name, std::string_view payload_json) {
  const std::string message = EncodeEvent(name, payload_json);
  std::vector<std::shared_ptr<Client>> clients;
  {
    std::lock_guard lock(mu_);
    // Copying the list lets the pushes run without the hub lock, so Subscribe and Unsubscribe do
    // not wait for them.
    clients = clients_;
  }
  for (const auto& c : clients) c->Push(message);
}

std::shared_ptr<EventHub::Client> EventHub::Subscribe() {
  std::shared_ptr<Client> client(new Client(limit_));
  std::lock_guard lock(mu_);
  // Once the hub has closed, a new client comes back already closed and is never listed, so its
  // first Next returns kClosed.
  if (closed_) {
    client->Close();
  } else {
    clients_.push_back(client);
  }
  return client;
}

void EventHub::Unsubscribe(const std::shared_ptr<Client>& client) {
  std::lock_guard lock(mu_);
  std::erase(clients_, client);
}

void EventHub::Close() {
  std::vector<std::shared_ptr<Client>> clients;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    clients.swap(clients_);
  }
  for (const auto& c : clients) c->Close();
}

size_t EventHub::ClientCount() const {
  std::lock_guard lock(mu_);
  return clients_.size();
}

}  // namespace mt::platform::shell
