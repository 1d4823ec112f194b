#pragma once
// The types a record-set field can hold.

namespace imq::dataset {

enum class TFieldType { ftString, ftInteger, ftFloat };

}  // namespace imq::dataset
