// imq-quotes-summary FILE: reads a quotes file and prints what its import would aggregate:
// the quote lines, the period they cover, the ticker-day keys and the grouped lines. Nothing
// is sent anywhere; the record sets are local.

#include <cstdio>
#include <exception>
#include <string>

#include "engine/localaggregation.h"
#include "engine/quoterecordsets.h"
#include "host/core/errors.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argc > 0 ? argv[0] : "imq-quotes-summary");
    return 2;
  }
  try {
    imq::engine::QuoteRecordSets sets;
    const auto s = imq::engine::AggregateFileLocally(argv[1], sets);
    std::printf("file:            %s\n", argv[1]);
    std::printf("lines:           %lld\n", static_cast<long long>(s.lines));
    std::printf("quote lines:     %lld\n", static_cast<long long>(s.quoteLines));
    if (s.quoteLines > 0)
      std::printf("period:          %s/%s/%s a %s/%s/%s\n", s.firstDay.c_str(),
                  s.firstMonth.c_str(), s.firstYear.c_str(), s.run.latestDay.c_str(),
                  s.run.latestMonth.c_str(), s.run.latestYear.c_str());
    else
      std::printf("period:          (no quote lines)\n");
    std::printf("ticker-day keys: %d\n", s.keys);
    std::printf("grouped lines:   %d\n", s.run.grouped);
    std::printf("inserted:        %d\n", s.run.inserted);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "imq-quotes-summary: %s\n", e.what());
    return 1;
  }
}
