#pragma once
// A still copy of the current render, taken with View > Take Snapshot.
#include "corvane/gui/CanvasView.h"

namespace Orvex {

class ViewHost;

class SnapshotView final : public CanvasView {
 public:
  // Copies the region renderer's filtered image as display pixels; titled "Snapshot @ " and
  // the local time.
  SnapshotView(CViewSelector& selector, ViewHost& host);

  // The 8-bit display colours with alpha 1.
  void SaveAs(const std::wstring& path) override;
  const wxString& GetSnapshotName() const { return snapshotName_; }

 protected:
  void UpdateTabTitle() override;

 private:
  wxString snapshotName_;
};

}  // namespace Orvex
