// Pass-throughs to the database's explore map and library statistics.
#include "services/library/service.h"

namespace mt::library {

Result<db::ExploreData> Service::GetExploreData(const db::SampleFilter& filter, int max_points) {
  if (store_ == nullptr) return Fail("no library database");
  auto data = store_->GetExploreData(filter, max_points);
  if (!data) return Fail(data.error());
  return **data;
}

Result<db::LibraryStats> Service::GetLibraryStats() {
  if (store_ == nullptr) return Fail("no library database");
  return *store_->GetLibraryStats();
}

}  // namespace mt::library
