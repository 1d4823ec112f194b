#pragma once
// The checks that come before an import: the path check, the period scan with the
// server-side clearing, and the header check. Each reports a failure through MensErro with
// a text of the screen's message table (so it raises EMensErro) or passes on the failure it
// met (EInOutError, EServerResult, ...); none returns a status.
//
// The screen's parts they touch are callbacks, so the checks run without a screen.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/core/messages.h"
#include "serverlink/rdmimpbovespa.h"

namespace imq::quotes {

using FocusPath = std::function<void()>;                             // focus to edtArquivo
using SetCaption = std::function<void(const std::string& caption)>;  // lblResPeriodo

// The path is not blank ("Arq_INF") and names an existing regular file, the text taken as it
// is, untrimmed ("Arq_Err"; a folder counts as missing). On any failure the focus moves to
// the path edit before the failure passes on.
void Vd_Arquivo(std::string_view pathText, const TMessages& msg, const FocusPath& focusPath);

// Scans every quote line ("01") for the earliest date (years, months and days compared as
// text) and counts them into inNumReg (set to 0 once the file is open). Without quote lines,
// or when the earliest year, month or day still holds its starting value 9999/99/99, reports
// "Arq_Inv" and calls no server. Otherwise asks the server to delete its quotes from that
// date on (SetDelDtSup(month, year, day), by reference), checks the result, and sets the
// caption to day/month/year followed by " a ", from the values the server handed back. The
// file is closed on every path; the focus does not move.
void ClearETL(const std::string& path, const TMessages& msg, serverlink::IRdmImpBovespa& server,
              std::int32_t& inNumReg, const SetCaption& setPeriodCaption);

// Every header line ("00") must carry the marker "COTAHIST" in characters 3-10, exactly;
// a file without one fails too ("Arq_Inv"). Reads the whole file. On any failure the file is
// closed and the focus moves to the path edit before the failure passes on.
void Vd_Header(const std::string& path, const TMessages& msg, const FocusPath& focusPath);

}  // namespace imq::quotes
