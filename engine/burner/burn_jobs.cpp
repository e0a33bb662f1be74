// The jobs: BurnCompilation and BurnImage, checked and laid out on the caller's thread,
// and BuildImage, direct or through the cache; each then runs as a TWriteJob.
#include "burner/disc_burner.h"
#include "drive/messages.h"
#include "platform/sha256.h"

namespace melvaro {

TWriteRequest TDiscBurner::CompilationRequest(TWriteRequest::TTarget target, uint32_t blockSize) {
  TCompilation& c = compilation_;
  TWriteRequest r;
  r.target = target;
  r.blockSize = blockSize;
  // The header stream, the boot images, the padding and the file table.
  r.sources.header = &c.HeaderStreamForJob();
  r.sources.bootImages = c.BootImages();
  r.sources.padCount = c.PadBlocks > 0 ? static_cast<uint32_t>(c.PadBlocks) : 0;
  r.sources.files = &c.Files();
  r.postGap = c.WritePostGap;
  r.imageBlockCount = c.ImageBlockCount;
  r.imageBlocks = c.ImageBlocks();
  r.startBlock = c.StartBlock;
  r.descriptorCopy = &c.DescriptorCopy();
  r.descriptorCopyLength = c.DescriptorCopyLength();
  return r;
}

// The drive's options go with the job, which then starts; a cache that fails before it
// is primed ends it at once.
bool TDiscBurner::Start(TWriteRequest request) {
  request.cacheSize = cacheSize_;
  request.testWrite = TestWrite;
  request.underrun = UnderrunProtection;
  request.finalizeDisc = FinalizeDisc;
  request.finalizeTrack = FinalizeTrack;
  request.performOpc = PerformOPC;
  request.verify = Verify && request.target != TWriteRequest::TTarget::File;
  request.readSpeed = ReadSpeed;
  request.writeSpeed = WriteSpeed();
  const bool claimed = jobClaim_;
  request.releaseClaim = claimed;
  jobClaim_ = false;
  std::string error;
  if (job_.Start(std::move(request), error)) return true;
  if (claimed) ReleaseDrive();
  if (OnWriteDone) OnWriteDone(this, error);
  return false;
}

bool TDiscBurner::BurnCompilation() {
  job_.ClearAbort();
  if (DriveMissing()) return false;
  std::string refusal;
  if (!ClaimForJob(refusal)) return Refuse(refusal);
  const uint8_t kind = MediumKind();
  if (refusal = CheckMediumForJob(kind); !refusal.empty()) return Refuse(refusal);
  const uint32_t blockSize = kind == kKindCdR || kind == kKindCdRw ? 55296 : 65536;
  BurnPreparing = true;
  LayoutImage(false, compilation_.LayoutRoot());
  BuildHeader(false, compilation_.LayoutRoot());
  BurnPreparing = false;
  // The earlier files were asked to stay visible: a session without them is not burnt.
  if (!compilation_.ImportError.empty()) return Refuse(compilation_.ImportError);
  if (refusal = CheckNextWritable(); !refusal.empty()) return Refuse(refusal);
  if (refusal = CheckRoom(compilation_.ImageBlockCount, false); !refusal.empty())
    return Refuse(refusal);
  TWriteRequest request = CompilationRequest(TWriteRequest::TTarget::Disc, blockSize);
  request.placeOfBlock = [this](uint32_t block) { return compilation_.PlaceOfBlock(block); };
  return Start(std::move(request));
}

bool TDiscBurner::BurnImage(const std::string& fileName) {
  job_.ClearAbort();
  if (DriveMissing()) return false;
  int64_t bytes = 0;
  std::string refusal = CheckImageFile(fileName, bytes);
  if (!refusal.empty()) return Refuse(refusal);
  if (!ClaimForJob(refusal)) return Refuse(refusal);
  const uint8_t kind = MediumKind();
  if (refusal = CheckMediumForJob(kind); !refusal.empty()) return Refuse(refusal);
  const uint32_t blockSize = kind == kKindCdR || kind == kKindCdRw ? 55296 : 65536;
  compilation_.ImageBlockCount = (bytes + 2047) / 2048;
  if (refusal = CheckImageStart(); !refusal.empty()) return Refuse(refusal);
  if (refusal = CheckRoom(compilation_.ImageBlockCount, true); !refusal.empty())
    return Refuse(refusal);
  TWriteRequest request;
  request.target = TWriteRequest::TTarget::ImageOnDisc;
  request.blockSize = blockSize;
  request.sources.imageFile = fileName;
  request.sources.imageFileBytes = bytes;
  request.postGap = compilation_.WritePostGap;
  request.imageBlockCount = compilation_.ImageBlockCount;
  request.imageBlocks = compilation_.ImageBlocks();
  // A block of an image is named by the image and the block's place in it.
  request.placeOfBlock = [fileName](uint32_t block) {
    return fileName + ", byte " + std::to_string(int64_t{block} * 2048);
  };
  return Start(std::move(request));
}

int TDiscBurner::BuildImage(const std::string& fileName, bool direct) {
  imageSha256_.clear();
  if (direct) {
    compilation_.OnImageDone = [this, fileName](const std::string& built) {
      std::string error = built;
      // The image's data went from file to file inside the kernel: its digest is read
      // from the image written.
      if (error.empty() && WriteChecksum) {
        std::string reason = "cannot be read";
        imageSha256_ = Sha256OfFile(fileName);
        if (imageSha256_.empty() || !WriteSha256File(fileName, imageSha256_, &reason))
          error = msg::Format(msg::kCantCreateFile, fileName + ".sha256") + ": " + reason;
      }
      if (OnWriteDone) OnWriteDone(this, error);
    };
    return compilation_.BuildImageDirect(fileName);
  }
  job_.ClearAbort();
  ISOFileName = fileName;
  LayoutImage(true, compilation_.LayoutRoot());
  BuildHeader(true, compilation_.LayoutRoot());
  TWriteRequest request = CompilationRequest(TWriteRequest::TTarget::File, 65536);
  request.fileName = fileName;
  request.checksumFile = WriteChecksum;
  Start(std::move(request));
  return 255;
}

}  // namespace melvaro
