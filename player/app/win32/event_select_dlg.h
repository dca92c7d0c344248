// CEventSelectDlg: the recording events of an open recorder disk, 100 to a
// page, with a preview of the selected event drawn through GDI by an engine
// of the dialog's own.
#pragma once

#include <memory>
#include <string>

#include "framework/dialog.h"
#include "player/app/player_globals.h"

namespace player {

// What Cancel must give back: the event the main engine played before the
// dialog opened, and the disk it is on.
struct PlayingEvent {
  bool active = false;  // the recorder-disk source is active with an event bound
  int disk = -1;
  int event = -1;
  int second = 0;  // where it stood, read before any disk was changed
};

class CEventSelectDlg : public framework::CDialog {
 public:
  CEventSelectDlg(int disk, PlayerPlayback& playback, const PlayingEvent& playing, framework::CWnd* parent = nullptr);
  ~CEventSelectDlg() override;
  // After IDOK: the chosen event's index in the disk's directory.
  int ChosenEvent() const { return chosen_; }
  int PageCount() const { return pageCount_; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnClose();
  void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
  void OnGo();
  void OnPrevious();
  void OnNext();
  void OnItemChanged(NMHDR* header, LRESULT* result);

  DECLARE_MESSAGE_MAP()

 private:
  class Preview;
  // Adds the rows of the page that starts at the database's current event.
  void AddRows(int firstIndex, int firstRow, const storage::SystemTime& start, const storage::SystemTime& end);
  void AddEventRow(const storage::SystemTime& start, const storage::SystemTime& end, int type, int number, int row);
  void ShowPage(int page);
  void SelectRow(int row);
  void ShowTooltipLine(int line);
  // Puts the main engine back on its event (Cancel and the close box).
  void RestoreMainEvent();

  int disk_;
  PlayerPlayback& playback_;
  PlayingEvent playing_;
  std::unique_ptr<Preview> preview_;
  int pageCount_ = 1;
  int page_ = 0;
  int chosen_ = -1;
  // The preview follows the selection from the first row on.
  bool previewAllowed_ = true;
  bool filling_ = false;
};

}  // namespace player
