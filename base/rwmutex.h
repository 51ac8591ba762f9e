// A reader-writer lock that prefers writers: once a writer waits, new
// readers queue behind it, so a steady stream of readers cannot starve a
// writer (std::shared_mutex on glibc prefers readers). Meets the standard
// SharedMutex requirements, for std::shared_lock and std::unique_lock.
#pragma once

#include <pthread.h>

namespace mt {

class RWMutex {
 public:
  RWMutex();
  ~RWMutex();
  RWMutex(const RWMutex&) = delete;
  RWMutex& operator=(const RWMutex&) = delete;

  void lock();
  bool try_lock();
  void unlock();
  void lock_shared();
  bool try_lock_shared();
  void unlock_shared();

 private:
  pthread_rwlock_t rw_;
};

}  // namespace mt
