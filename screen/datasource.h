#pragma once
// The data source component: names the record set that data-aware controls would show. The
// import screen binds no control to its two.

#include <string>

#include "dataset/clientdataset.h"

namespace imq::screen {

struct TDataSource {
  std::string Name;
  dataset::TClientDataSet* DataSet = nullptr;
};

}  // namespace imq::screen
