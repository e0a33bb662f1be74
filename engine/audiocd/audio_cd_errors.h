// The failure codes of the audio CD writer and their texts for the user: file errors
// (a track's file), write errors (the job) and device errors (the drive, with write
// error 3), and the device error of a failed drive command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace melvaro::audiocd {

enum TFileError : int {
  feOpen = 0,
  feRead = 1,
  feWrite = 2,
  feBuffer = 4,
};

enum TWriteError : int {
  weReadBuffer = 0,
  weWriteBuffer = 1,
  weFile = 2,
  weDevice = 3,
  weNoTracks = 4,
  weInvalidTracks = 5,
};

// Device errors 1000 to 1053; the names of those the writer gives.
enum TDeviceError : int {
  deNoErrorData = 1000,
  deAbnormalTermination = 1001,
  deNotReady = 1002,
  deCommunication = 1003,
  deWriteUnknown = 1005,
  deUnderrun = 1008,
  deReadFailed = 1009,
  dePositioning = 1017,
  deParameterLength = 1018,
  deTransfer = 1019,
  deInvalidCommand = 1020,
  dePastEnd = 1021,
  deInvalidField = 1022,
  deParameterValue = 1025,
  deBusReset = 1026,
  deParameterChanged = 1027,
  deDiscModeIncompatible = 1028,
  deUnknownDiscFormat = 1029,
  deDiscFormatIncompatible = 1030,
  deDiscFormatUnknown = 1031,
  deCannotWriteFormat = 1032,
  deNoDisc = 1033,
  deDriveFailure = 1034,
  deTimeout = 1035,
  deEraseFailed = 1036,
  deTocUnrecoverable = 1037,
  dePastUserArea = 1038,
  deTrackModeIncompatible = 1040,
  deSessionClose = 1042,
  deLeadIn = 1043,
  deLeadOut = 1044,
  deTrackIncomplete = 1045,
  dePcaFull = 1047,
  dePcaFlaw = 1048,
  dePmaUpdate = 1049,
  dePmaFull = 1050,
  deUnknown = 1051,
};

// The text of a file error, to be followed by the file name.
std::string FileErrorText(int fileError);
// The text of a write error; for weDevice the text of the device error.
std::string WriteErrorText(int writeError, int deviceError);
// The text of a device error; empty outside 1000 to 1053.
std::string DeviceErrorText(int deviceError);

// The device error for a command that failed: `sense` is the fixed-format sense data
// (all zeros when the drive gave none) and `errorText` the engine's failure text.
int DeviceErrorFor(const uint8_t* sense, size_t senseLength, const std::string& errorText);

}  // namespace melvaro::audiocd
