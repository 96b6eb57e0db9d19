#pragma once
// Commands that structure a transfer or ask the renderer for an action.
#include <cstdint>
#include <string>
#include <vector>

#include "interface/Subclassable.h"
#include "interface/commands/MessageShapes.h"

namespace Orvex::Interface {

// Empty the scene and the node table and start a new scene.
class ClearScene : public EmptyCommand<ClearScene> {};

// The scene is complete and may be rendered.
class Commit : public EmptyCommand<Commit> {};

// End of one transfer; the renderer answers with Result.
class EndOfData : public EmptyCommand<EndOfData> {};

// Stop the current render; applied before the queued scene changes.
class CancelRender : public EmptyCommand<CancelRender> {};

// Progress of the running KD-tree build.
class UpdateProgress : public Subclass<UpdateProgress> {
 public:
  std::int32_t progress = 0;
};

template <class Io>
void Fields(Io& io, UpdateProgress& m) {
  io(m.progress);
}

class SaveImageAs : public Subclass<SaveImageAs> {
 public:
  // Its extension selects the format.
  std::wstring path;
  bool alpha = false;
  bool exitAfterSave = false;
  // False: the messages behind this one wait for the next application.
  bool continueApplying = false;
};

template <class Io>
void Fields(Io& io, SaveImageAs& m) {
  io(m.path, m.alpha, m.exitAfterSave, m.continueApplying);
}

class StartFinalImageTimer : public Subclass<StartFinalImageTimer> {
 public:
  std::string timerName;
};

template <class Io>
void Fields(Io& io, StartFinalImageTimer& m) {
  io(m.timerName);
}

// The texture file whose cache file is rebuilt on its next load.
class PurgeTextureCacheFile : public Subclass<PurgeTextureCacheFile> {
 public:
  std::wstring path;
};

template <class Io>
void Fields(Io& io, PurgeTextureCacheFile& m) {
  io(m.path);
}

class MakeMovie : public Subclass<MakeMovie> {
 public:
  std::wstring path;
  std::int32_t frameRateDenominator = 1;
  std::int32_t frameRateNumerator = 5;
  // Image files of the frames, in order.
  std::vector<std::wstring> frames;
};

template <class Io>
void Fields(Io& io, MakeMovie& m) {
  io(m.path, m.frameRateDenominator, m.frameRateNumerator, m.frames);
}

}  // namespace Orvex::Interface
