/*
 * Builds the stock drive lists, turns a real drive's durations into this drive's milliseconds, and
 * reads and writes drives.ini text. ParseDrivesIni walks the text line by line. Each [drive...]
 * header opens a fresh default TDriveConfig, and ParseKey sets one field of the last section from
 * each key=value line or refuses the line. FormatDrivesIni writes every field back under the keys
 * ParseKey takes. The choice between time-scale and operation-ms is settled only after the whole
 * text is read, because a section's keys may come in any order.
 */
#include "drive_config.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "platform/program_folder.h"

namespace melvaro::vrec {

// Each drive starts from TDriveConfig's defaults, which describe a DVD±RW recorder. The CD drive
// then loses every DVD feature, DVD write speed and its DVD read speed. The BD drive gains the BD
// Read and BD Write features with byte 4 zero. ReadsBd and the BD case of WritesMedium only test
// that those features are present.
std::vector<TDriveConfig> DefaultDrives() {
  TDriveConfig dvd;
  TDriveConfig cd;
  cd.product = "VIRTUAL CD-RW";
  // Bits 3 to 5 of byte 0 are clear (0x07 & 0x38 is 0), so ReadsDvd is false for this drive.
  cd.capabilities[0] = 0x07;  // CD-R, CD-RW, method 2
  cd.capabilities[1] = 0x07;  // write CD-R, CD-RW, test write
  // An absent feature means the drive writes no medium that needs it. Together with write bits 10h
  // and 20h being clear, this drive writes no DVD.
  cd.feature002A.reset();
  cd.feature002F.reset();
  cd.feature003A.reset();
  cd.feature003B.reset();
  cd.dvdWriteSpeeds.clear();
  cd.dvdReadSpeed = 0;
  cd.bufferKb = 1024;
  TDriveConfig bd;
  bd.product = "VIRTUAL BD-RE";
  bd.feature0040 = 0x00;
  bd.feature0041 = 0x00;
  bd.bdWriteSpeeds = {4496, 8991, 17982, 26973, 35965};  // 1x to 8x
  bd.bdReadSpeed = 35965;
  bd.bufferKb = 4096;
  return {dvd, cd, bd};
}

// These are the same three drives, each paced at its current write speed and ready 3 s after a
// load. Their timeScale is 1, and operationMs is unset, so OperationMs returns a real drive's
// durations unscaled.
std::vector<TDriveConfig> RealisticDrives() {
  std::vector<TDriveConfig> drives = DefaultDrives();
  for (TDriveConfig& d : drives) {
    d.throughput = TThroughput::Drive;
    d.readyDelayMs = 3000;
    d.timeScale = 1;
  }
  return drives;
}

// A set operationMs overrides the scale. Otherwise seconds × timeScale × 1000 is rounded to the
// nearest millisecond, e.g. 40 s at the default 0.001 gives 40 ms. The negated comparison sends
// zero, negative and NaN products to 0. Products at or past the uint32_t maximum are clamped
// before the cast.
uint32_t TDriveConfig::OperationMs(double seconds) const {
  if (operationMs) return *operationMs;
  const double ms = seconds * timeScale * 1000;
  if (!(ms > 0)) return 0;
  return ms >= std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                    : static_cast<uint32_t>(std::lround(ms));
}

// An empty MELVARO_VREC counts as unset.
std::string VrecFolder() {
  const char* env = std::getenv("MELVARO_VREC");
  if (env && *env) return env;
  return JoinPath(ProgramFolder(), "vrec");
}

namespace {

// Strips spaces, tabs and carriage returns (left by CRLF lines) from both ends. All-blank input
// gives an empty string.
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  const size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The whole text must be a number in `base`. Requiring `end` to reach the text's end refuses
// trailing junk such as "12k". ec refuses values that do not fit rather than wrapping them. A sign
// or a leading space also fails.
bool ParseUnsigned(const std::string& text, uint32_t& value, int base = 10) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return ec == std::errc() && end == text.data() + text.size();
}

// Only finite, non-negative decimals pass, so "inf", "nan" and "-1" are refused, and the scale can
// never make an operation's duration negative.
bool ParseScale(const std::string& text, double& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value) &&
         value >= 0;
}

// Fixed notation keeps an exponent out of the file. A value whose text would not fit in 64
// characters is written as "1".
std::string FormatScale(double value) {
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return ec == std::errc() ? std::string(text, end) : "1";
}

// Parses a choice between two words; `second` is set when the value is the second one.
bool ParseChoice(const std::string& text, const char* first, const char* second, bool& isSecond) {
  if (text == first) return isSecond = false, true;
  if (text == second) return isSecond = true, true;
  return false;
}

bool ParseBool(const std::string& text, bool& value) {
  if (text == "yes" || text == "1" || text == "true") return value = true, true;
  if (text == "no" || text == "0" || text == "false") return value = false, true;
  return false;
}

// Splits on any whitespace. Runs of separators make no empty words, and blank text gives an empty
// list.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Two upper-case hex digits, high nibble first, e.g. 0x3F gives "3F". ParseKey reads these back in
// base 16.
std::string Hex(uint8_t v) {
  static const char* digits = "0123456789ABCDEF";
  return {digits[v >> 4], digits[v & 15]};
}

// Sets the one field `key` names from a `value` that is already trimmed. It returns false for an
// unknown key or a value outside the field's range, and ParseDrivesIni then rejects the whole
// text. A failing key may have changed its field part way, e.g. a speed list cleared or a
// capabilities byte written.
bool ParseKey(TDriveConfig& d, const std::string& key, const std::string& value) {
  uint32_t n = 0;
  // Speed lists take space-separated kB/s values from 1 to 65535. An empty value leaves the list
  // empty.
  auto speeds = [&](std::vector<uint16_t>& list) {
    list.clear();
    for (const std::string& w : Split(value)) {
      if (!ParseUnsigned(w, n) || n == 0 || n > 0xFFFF) return false;
      list.push_back(static_cast<uint16_t>(n));
    }
    return true;
  };
  // An empty value removes the feature. Anything else must be one hex byte, e.g. "46" gives 0x46.
  auto feature = [&](std::optional<uint8_t>& f) {
    if (value.empty()) return f.reset(), true;
    if (!ParseUnsigned(value, n, 16) || n > 0xFF) return false;
    f = static_cast<uint8_t>(n);
    return true;
  };
  if (key == "vendor") return d.vendor = value, true;
  if (key == "product") return d.product = value, true;
  if (key == "revision") return d.revision = value, true;
  if (key == "faults") return d.faults = value, true;
  if (key == "capabilities") {
    const auto w = Split(value);
    if (w.size() != 3) return false;
    for (int i = 0; i < 3; ++i) {
      if (!ParseUnsigned(w[i], n, 16) || n > 0xFF) return false;
      d.capabilities[i] = static_cast<uint8_t>(n);
    }
    return true;
  }
  if (key == "feature-002A") return feature(d.feature002A);
  if (key == "feature-002F") return feature(d.feature002F);
  if (key == "feature-003A") return feature(d.feature003A);
  if (key == "feature-003B") return feature(d.feature003B);
  if (key == "feature-0040") return feature(d.feature0040);
  if (key == "feature-0041") return feature(d.feature0041);
  if (key == "bd-write-speeds") return speeds(d.bdWriteSpeeds);
  if (key == "bd-read-speed") {
    if (!ParseUnsigned(value, n) || n > 0xFFFF) return false;
    d.bdReadSpeed = static_cast<uint16_t>(n);
    return true;
  }
  if (key == "page-30") return ParseBool(value, d.page30);
  if (key == "block-descriptor") return ParseBool(value, d.blockDescriptor);
  if (key == "cd-write-speeds") return speeds(d.cdWriteSpeeds);
  if (key == "dvd-write-speeds") return speeds(d.dvdWriteSpeeds);
  // Both read speeds share one range check, and key[0] picks the field ('c' for cd-read-speed).
  if (key == "cd-read-speed" || key == "dvd-read-speed") {
    if (!ParseUnsigned(value, n) || n > 0xFFFF) return false;
    (key[0] == 'c' ? d.cdReadSpeed : d.dvdReadSpeed) = static_cast<uint16_t>(n);
    return true;
  }
  if (key == "buffer-kb") return ParseUnsigned(value, d.bufferKb) && d.bufferKb <= 0xFFFF;
  if (key == "ready-delay-ms") return ParseUnsigned(value, d.readyDelayMs);
  // This value survives only if its section has no time-scale key; ParseDrivesIni clears it
  // otherwise.
  if (key == "operation-ms") {
    if (!ParseUnsigned(value, n)) return false;
    d.operationMs = n;
    return true;
  }
  if (key == "time-scale") return ParseScale(value, d.timeScale);
  bool second = false;
  if (key == "no-simulation") {
    if (!ParseChoice(value, "refuse", "ignore", second)) return false;
    d.noSimulation = second ? TNoSimulation::Ignore : TNoSimulation::Refuse;
    return true;
  }
  // cd-close-track=refuse stores false in cdCloseTrack.
  if (key == "cd-close-track") {
    if (!ParseChoice(value, "accept", "refuse", second)) return false;
    d.cdCloseTrack = !second;
    return true;
  }
  if (key == "track-start") {
    if (!ParseChoice(value, "index1", "pregap", second)) return false;
    d.trackStartFromPregap = second;
    return true;
  }
  if (key == "tur-while-busy") {
    if (!ParseChoice(value, "not-ready", "good", second)) return false;
    d.turGoodWhileBusy = second;
    return true;
  }
  // The listed modes replace the previous set. All four are cleared first, so an empty value
  // allows none, and any unknown word fails the line.
  if (key == "write-modes") {
    d.tao = d.sao = d.raw = d.cdText = false;
    for (const std::string& w : Split(value)) {
      if (w == "tao")
        d.tao = true;
      else if (w == "sao")
        d.sao = true;
      else if (w == "raw")
        d.raw = true;
      else if (w == "cd-text")
        d.cdText = true;
      else
        return false;
    }
    return true;
  }
  // Any other value must be a non-zero kB/s and selects Fixed, e.g. throughput=2770 drains the
  // buffer at 2770 kB/s.
  if (key == "throughput") {
    if (value == "unlimited") return d.throughput = TThroughput::Unlimited, true;
    if (value == "drive") return d.throughput = TThroughput::Drive, true;
    if (!ParseUnsigned(value, d.throughputKbps) || d.throughputKbps == 0) return false;
    d.throughput = TThroughput::Fixed;
    return true;
  }
  return false;
}

// Values are space-separated with no trailing space. An empty list gives an empty value, which
// ParseKey reads back as an empty list.
std::string JoinSpeeds(const std::vector<uint16_t>& list) {
  std::string out;
  for (uint16_t s : list) out += (out.empty() ? "" : " ") + std::to_string(s);
  return out;
}

}  // namespace

std::optional<std::vector<TDriveConfig>> ParseDrivesIni(const std::string& text,
                                                        std::string* error) {
  std::vector<TDriveConfig> drives;
  // A section with time-scale uses it; one with only operation-ms (written by earlier
  // versions) keeps that fixed duration.
  std::vector<bool> scaled;
  std::istringstream in(text);
  int lineNo = 0;
  for (std::string raw; std::getline(in, raw);) {
    ++lineNo;
    const std::string line = Trim(raw);
    // Lines are trimmed before this test, so indented comments are skipped too.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      // Any bracketed line beginning "[drive" opens a section: the suffix (e.g. "[drive2]") is not
      // read, and order alone numbers the drives.
      if (line.rfind("[drive", 0) != 0) {
        if (error) *error = "drives.ini line " + std::to_string(lineNo) + ": unknown section";
        return std::nullopt;
      }
      drives.emplace_back();
      scaled.push_back(false);
      continue;
    }
    const size_t eq = line.find('=');
    // Without '=', the key is taken as empty and the check below refuses the line before ParseKey
    // runs. A key=value line before any section is refused as well.
    const std::string key = Trim(line.substr(0, eq == std::string::npos ? 0 : eq));
    if (eq == std::string::npos || drives.empty() ||
        !ParseKey(drives.back(), key, Trim(line.substr(eq + 1)))) {
      if (error) *error = "drives.ini line " + std::to_string(lineNo) + ": " + line;
      return std::nullopt;
    }
    // The section is only marked here. Clearing waits until the end because operation-ms may come
    // after time-scale.
    if (key == "time-scale") scaled.back() = true;
  }
  // In a section with time-scale, any operation-ms is dropped, e.g. time-scale=1 with
  // operation-ms=500 uses the scaled durations.
  for (size_t i = 0; i < drives.size(); ++i)
    if (scaled[i]) drives[i].operationMs.reset();
  return drives;
}

// Sections come out in list order as [drive0], [drive1] and so on. Each section gets operation-ms
// when it is set and time-scale otherwise, never both, so reading the file back keeps the same
// choice.
std::string FormatDrivesIni(const std::vector<TDriveConfig>& drives) {
  std::ostringstream out;
  out << "; Melvaro virtual recorder: one [drive] section per drive, numbered from 0 in\n"
         "; this order. Media and their state live beside this file (driveN.*).\n";
  for (size_t i = 0; i < drives.size(); ++i) {
    const TDriveConfig& d = drives[i];
    // An absent feature is written with an empty value, which ParseKey turns back into an absent
    // feature.
    auto feature = [](const std::optional<uint8_t>& f) { return f ? Hex(*f) : std::string(); };
    std::string modes;
    if (d.tao) modes += "tao";
    if (d.sao) modes += modes.empty() ? "sao" : " sao";
    if (d.raw) modes += modes.empty() ? "raw" : " raw";
    if (d.cdText) modes += modes.empty() ? "cd-text" : " cd-text";
    out << "\n[drive" << i << "]\n"
        << "vendor=" << d.vendor << "\n"
        << "product=" << d.product << "\n"
        << "revision=" << d.revision << "\n"
        << "capabilities=" << Hex(d.capabilities[0]) << " " << Hex(d.capabilities[1]) << " "
        << Hex(d.capabilities[2]) << "\n"
        << "feature-002A=" << feature(d.feature002A) << "\n"
        << "feature-002F=" << feature(d.feature002F) << "\n"
        << "feature-003A=" << feature(d.feature003A) << "\n"
        << "feature-003B=" << feature(d.feature003B) << "\n"
        << "feature-0040=" << feature(d.feature0040) << "\n"
        << "feature-0041=" << feature(d.feature0041) << "\n"
        << "page-30=" << (d.page30 ? "yes" : "no") << "\n"
        << "cd-write-speeds=" << JoinSpeeds(d.cdWriteSpeeds) << "\n"
        << "dvd-write-speeds=" << JoinSpeeds(d.dvdWriteSpeeds) << "\n"
        << "cd-read-speed=" << d.cdReadSpeed << "\n"
        << "dvd-read-speed=" << d.dvdReadSpeed << "\n"
        << "bd-write-speeds=" << JoinSpeeds(d.bdWriteSpeeds) << "\n"
        << "bd-read-speed=" << d.bdReadSpeed << "\n"
        << "buffer-kb=" << d.bufferKb << "\n"
        << "block-descriptor=" << (d.blockDescriptor ? "yes" : "no") << "\n"
        << "write-modes=" << modes << "\n"
        << "throughput="
        << (d.throughput == TThroughput::Unlimited ? std::string("unlimited")
            : d.throughput == TThroughput::Drive   ? std::string("drive")
                                                   : std::to_string(d.throughputKbps))
        << "\n"
        << "ready-delay-ms=" << d.readyDelayMs << "\n"
        << (d.operationMs ? "operation-ms=" + std::to_string(*d.operationMs)
                          : "time-scale=" + FormatScale(d.timeScale))
        << "\n"
        << "no-simulation=" << (d.noSimulation == TNoSimulation::Ignore ? "ignore" : "refuse")
        << "\n"
        << "cd-close-track=" << (d.cdCloseTrack ? "accept" : "refuse") << "\n"
        << "tur-while-busy=" << (d.turGoodWhileBusy ? "good" : "not-ready") << "\n"
        << "track-start=" << (d.trackStartFromPregap ? "pregap" : "index1") << "\n"
        << "faults=" << d.faults << "\n";
  }
  return out.str();
}

}  // namespace melvaro::vrec
