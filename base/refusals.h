#pragma once
// The application server's coded refusals and the client's own texts for them.
//
// A failure result of the server is [false, text, refusal]: text is the server's English (for
// its log and for clients older than the codes), refusal is null or [code, value1, value2, ...],
// all texts. The code says which refusal it is and the values fill the client's text for it, so
// the user reads it in the language of the run whatever the server's. The codes below are the
// wire's: the server sends them, the client renders them, and callers act on a few of them
// (import-running). A code the client does not know, or one whose values do not fit its text,
// gets a text of the client's that says so; the server's text goes to the debug log. (A
// refusal without a code, from a server older than the codes, is shown as the server's text.)

#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"

namespace imq::refusal {

// Values are listed after each code, in order. A change is counted from 1 within its batch; its
// kind is "insert", "modify" or "delete". Dates come as the pieces were sent.

// Another import holds the store's lease: [client address:port, file name, since (ISO-8601 UTC)];
// the client shows the time in its local time.
inline constexpr const char* kImportRunning = "import-running";
// The import lost the lease (its server's connection to the database broke while it ran): [].
inline constexpr const char* kLeaseLost = "lease-lost";
// A write (a change packet, the closing of the history) whose import does not hold the store's
// lease now: its import token is stale or missing, or another import holds the lease; nothing
// of it was applied: [].
inline constexpr const char* kLeaseNotHeld = "lease-not-held";
// The clearing would delete quotes after the file's last date, and the request did not say to
// replace them (or only up to an earlier date); nothing was deleted: [stored year, month, day
// (the store's latest quote), file's year, month, day (its last quote)].
inline constexpr const char* kLaterQuotes = "later-quotes";
// SetDelDtSup's date is not a date: [month, year, day].
inline constexpr const char* kClearingDate = "clearing-date";
// A change stores a date that is not a date: [change, kind, year, month, day].
inline constexpr const char* kChangeDate = "change-date";
// A change inserts a key the store holds: [change, kind, ticker, year, month, day].
inline constexpr const char* kQuoteExists = "quote-exists";
// A change modifies or deletes a key the store does not hold: as kQuoteExists.
inline constexpr const char* kQuoteMissing = "quote-missing";
// A text is longer than its field: [change, kind, field, bytes allowed].
inline constexpr const char* kTextTooLong = "text-too-long";
// A text holds a character code page 1252 has not: [change, kind, field].
inline constexpr const char* kTextNot1252 = "text-not-1252";
// A field's value cannot be stored (null key, wrong type, NUL, not finite): [change, kind, field].
inline constexpr const char* kChangeValue = "change-value";
// A change's row does not have the packet's fields: [change, kind].
inline constexpr const char* kChangeMalformed = "change-malformed";
// The database refused a change for another reason: [change, kind, the database's text].
inline constexpr const char* kChangeFailed = "change-failed";
// A change packet came after one of the same import that failed, and was not applied: [].
inline constexpr const char* kEarlierPacketFailed = "earlier-packet-failed";
// The argument of SetDadosEtl is not a change packet, or does not parse: [].
inline constexpr const char* kPacketMalformed = "packet-malformed";
// The change packet's fields are not the quotes' fields: [].
inline constexpr const char* kPacketFields = "packet-fields";
// SetHistorico's state is unknown, or an argument is not a text: [].
inline constexpr const char* kHistoryMalformed = "history-malformed";
// The file name is too long: [bytes, bytes allowed].
inline constexpr const char* kFileNameTooLong = "file-name-too-long";
// The file name has folders: [the name, cut short].
inline constexpr const char* kFileNameFolders = "file-name-folders";
// The file name holds control characters: [].
inline constexpr const char* kFileNameControl = "file-name-control";
// GetHistorico's number of rows is out of range: [as sent, the most allowed].
inline constexpr const char* kHistoryLimit = "history-limit";
// The store's database failed: [the store (never a password), the database's text].
inline constexpr const char* kStoreFailed = "store-failed";
// The store's database is full (its disk has no room left): [the store (never a password)].
inline constexpr const char* kStoreFull = "store-full";
// Anything else the server could not do: [the server's text].
inline constexpr const char* kServerFailed = "server-failed";
// The server has no such method (an older server; the client's own refusal for it): [].
inline constexpr const char* kMethodUnknown = "method-unknown";

// A time the server sent (ISO 8601, UTC) as the user reads times: local, dd/mm/yyyy hh:mm:ss,
// with withZone the zone's abbreviation after it ("... -03"); a value that is no such time is
// returned as sent.
IMQ_EXPORT std::string LocalTime(const std::string& iso, bool withZone = false);

// The client's text for a refusal, in the user's language (code page 1252, values inserted as
// they are, a time in local time with its zone); empty when the code is unknown here or the
// values do not fit.
IMQ_EXPORT std::string RefusalText(std::string_view code, const std::vector<std::string>& values);

// The client's text for a coded refusal that RefusalText has none for (a code unknown here, or
// values that do not fit it): the server's own text is for its log (it is English).
IMQ_EXPORT std::string UnknownRefusalText(std::string_view code);

// Every code RefusalText knows, with the number of its values and which of them (1-based, 0:
// none) names a change's kind and which is a time.
struct RefusalInfo {
  std::string_view code;
  std::size_t values;
  std::size_t kindValue;
  std::size_t timeValue;
};
IMQ_EXPORT std::vector<RefusalInfo> KnownRefusals();

// What a JSON-RPC error of the server means (its code: -32700, -326xx, -32000..-32004), in the
// user's language (1252), to follow a text that says the server refused; a code not known here
// is named by its number. The error's own message is the server's English, for its log.
IMQ_EXPORT std::string RpcErrorText(int code);
// Every JSON-RPC error code RpcErrorText has a text of its own for.
IMQ_EXPORT std::vector<int> KnownRpcErrors();

}  // namespace imq::refusal
