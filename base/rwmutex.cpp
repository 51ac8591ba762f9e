/*
 * Builds RWMutex on a POSIX rwlock whose writer-preferring kind is set on an attribute object
 * before init; that object is only needed for init, so it is destroyed right away, and every
 * member maps to one pthread call.
 */
#include "base/rwmutex.h"

namespace mt {

RWMutex::RWMutex() {
  pthread_rwlockattr_t attr;
  pthread_rwlockattr_init(&attr);
  // Writers first; the lock is never taken recursively for reading.
  pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
  pthread_rwlock_init(&rw_, &attr);
  pthread_rwlockattr_destroy(&attr);
}

RWMutex::~RWMutex() { pthread_rwlock_destroy(&rw_); }

void RWMutex::lock() { pthread_rwlock_wrlock(&rw_); }
// Only a zero return counts as taken; busy or any other error gives false.
bool RWMutex::try_lock() { return pthread_rwlock_trywrlock(&rw_) == 0; }
void RWMutex::unlock() { pthread_rwlock_unlock(&rw_); }
void RWMutex::lock_shared() { pthread_rwlock_rdlock(&rw_); }
bool RWMutex::try_lock_shared() { return pthread_rwlock_tryrdlock(&rw_) == 0; }
void RWMutex::unlock_shared() { pthread_rwlock_unlock(&rw_); }

}  // namespace mt
