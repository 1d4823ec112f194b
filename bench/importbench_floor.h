#pragma once
// The floor of import_bench: the cheapest way to get the same rows into the same store on one
// thread. The file read as often as the import reads it, the lines cut and converted as the
// import does, aggregated in a flat table of compact rows, and the rows inserted straight into
// the store's own table (its schema and connection settings), in the order the import's batches
// bring them, one transaction per batch of 1000 file lines. On PostgreSQL one COPY per batch.

#include <cstdint>
#include <string>

#include "bench/importbench_runs.h"

namespace imq::bench {

std::int64_t countQuoteLines(const std::string& path);

// reads: how many times the floor reads the file (the import's check pass and its run: 2).
Figures sqliteFloor(const std::string& path, const std::string& dbPath, int reads);
Figures pgFloor(const std::string& path, const std::string& url, const std::string& table,
                int reads);

// Drops a quote table and its history, if there.
void dropPgTable(const std::string& url, const std::string& table);

}  // namespace imq::bench
