// frmMain: Lumetra's one window. Its controls, its state and all its event handlers live
// here (app/); the pure logic they use lives in the libraries below (rank/, log/, window/,
// chrome/). The window is the rank run's view: the run itself is the engine in rank/.
#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <stdexcept>

#include "platform/controls.h"
#include "platform/message_hook.h"
#include "rank/rank_run.h"
#include "window/window_logic.h"

namespace lumetra {

// Members of a control array, addressed by their index from Lowest to Highest.
template <typename T, int Lowest, int Highest>
class ControlArray {
  public:
    static constexpr int LBound = Lowest;
    static constexpr int UBound = Highest;

    T* operator()(int index) const { return items_.at(static_cast<size_t>(index - Lowest)); }
    void Set(int index, T* item) { items_.at(static_cast<size_t>(index - Lowest)) = item; }

  private:
    std::array<T*, Highest - Lowest + 1> items_{};
};

// A start-up step that failed; the program reports it and ends.
struct StartupError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class frmMain : public QWidget, public RankRunView {
    Q_OBJECT
  public:
    frmMain();
    ~frmMain() override;

    // ---- Start-up and shutdown ------------------------------------------------------------
    // Runs the start-up steps; the window is shown at the end. Throws StartupError when a
    // step fails.
    void Form_Load();
    void Form_QueryUnload(std::int16_t& Cancel, std::int16_t UnloadMode);
    // True once the window has unloaded; long handlers stop touching it from then on.
    bool Unloaded() const { return unloaded_; }

    // The window's own geometry in twips: left and top on the screen, client size.
    float Left() const;
    float Top() const;
    float Width() const { return widthTwips_; }
    float Height() const { return heightTwips_; }
    void Move(float left, float top, float width, float height);

    // ---- Controls on the window itself ------------------------------------------------
    platform::PictureBox* picMax = nullptr;
    platform::PictureBox* picClose = nullptr;
    platform::PictureBox* picMin = nullptr;
    platform::Frame* FmeMain = nullptr;
    platform::Image* ImgResize = nullptr;
    platform::Label* lblPercent = nullptr;
    platform::Label* lblProg = nullptr;
    platform::Image* ImgProgress = nullptr;
    ControlArray<platform::Label, 0, 1> lblTitle;
    ControlArray<platform::Image, 0, 2> ImgBG;
    platform::Timer* tmrResize = nullptr;
    platform::Timer* tmrAbt = nullptr;
    platform::Timer* tmrFade = nullptr;
    platform::ImageList ImgLst;

    // ---- On FmeMain ---------------------------------------------------------------------
    ControlArray<platform::Frame, 1, 4> FmeTab;
    platform::Frame* FmeOpt = nullptr;
    platform::Label* lblWelcome = nullptr;
    platform::Label* Label1 = nullptr;
    platform::Image* ImgSep = nullptr;
    ControlArray<platform::Label, 1, 4> lblOpt;
    ControlArray<platform::Label, 1, 4> lblOptName;

    // ---- Keyword Ranking panel --------------------------------------------------------
    platform::PushButton* cmdKW = nullptr;
    platform::TextBox* txtURLkw = nullptr;
    platform::MultiLineTextBox* txtKeyWordkw = nullptr;
    platform::TextBox* txtPagekw = nullptr;
    platform::ListView* lvKW = nullptr;
    platform::Label* Label6 = nullptr;
    platform::Label* Label13 = nullptr;
    platform::Label* Label12 = nullptr;
    platform::Label* Label11 = nullptr;
    platform::Label* Label10 = nullptr;
    ControlArray<platform::Label, 0, 0> Label2;

    // ---- Miscellaneous panel ----------------------------------------------------------
    platform::PushButton* cmdReset = nullptr;
    platform::PushButton* cmdSaveLog = nullptr;
    platform::Label* Label5 = nullptr;
    platform::Label* Label3 = nullptr;

    // ---- Status Log panel -------------------------------------------------------------
    platform::PushButton* cmdClear = nullptr;
    platform::MultiLineTextBox* txtLog = nullptr;
    platform::Label* Label4 = nullptr;

    // ---- About panel ------------------------------------------------------------------
    platform::Label* lblAbt = nullptr;

    // ---- Message hooks (from start-up to shutdown) ------------------------------------
    platform::MsgPeek* hkpicMin = nullptr;
    platform::MsgPeek* hkpicClose = nullptr;
    platform::MsgPeek* hkPicMax = nullptr;
    platform::MsgPeek* hkFmeOpt = nullptr;

    // ---- Rank run (the engine in rank/; the window is its view) ---------------------------
    // The Start/Abort button's handler: forwards to the run.
    void cmdKW_Click();
    void LogStatus(const QString& message) override;
    void ShowProgress(std::int16_t percent) override;

    // The run and its state, under the design's names.
    RankRun Run{*this};
    bool& blnRunning = Run.blnRunning;
    bool& blnAbortRequested = Run.blnAbortRequested;
    platform::BrowserInstance*& objIE = Run.objIE;
    // Scheme and host of the search service; the build's setting unless --search-host,
    // LUMETRA_SEARCH_HOST (main.cpp) or a test points the window elsewhere.
    QString& SearchHost = Run.SearchHost;

    // ---- Results list commands (window/results_list.cpp) -------------------------------
    // Copy (Ctrl+C) puts the selected rows on the clipboard as tab-separated values with the
    // header; Select All (Ctrl+A); Export Results... writes every row to a file the user
    // picks, CSV or JSON Lines by the chosen filter. The list's context menu offers all three.
    void lvKW_Copy();
    void lvKW_SelectAll();
    void lvKW_ExportResults();
    // The rows' texts in list order: every row, or only the selected ones.
    QList<QStringList> ResultRows(bool selectedOnly) const;

    // ---- The run's view (app/rank_run_view.cpp) ------------------------------------------
    QString KeywordsText() const override;
    QString TargetText() const override;
    QString PagesText() const override;
    void ShowRunning(bool running) override;
    void ClearRows() override;
    void AddRows(const QList<ResultRow>& rows) override;
    void SelectPanel(std::int16_t index) override;
    void ShowMessage(const QString& text, platform::MessageIcon icon) override;
    bool Closed() const override { return unloaded_; }
    void Ended(const RunOutcome& outcome) override;

    // ---- Status log commands (log/) ---------------------------------------------------
    void cmdClear_Click();
    void cmdSaveLog_Click();
    void cmdReset_Click();

    // ---- Option panels and About animation (window/) ----------------------------------
    void lblOpt_Click(std::int16_t Index);
    void lblOpt_MouseMove(std::int16_t Index, int Button, int Shift, float X, float Y);
    void FmeOpt_MouseMove(int Button, int Shift, float X, float Y);
    void hkFmeOpt_WindowMessage(qint32 hwnd, qint32 uMsg, qint32 wParam, qint32 lParam);
    void SlideInPanelTitle();
    void tmrAbt_Timer();
    void tmrFade_Timer();
    void BeginAboutFade(FadeRgb from, FadeRgb to, std::int32_t duration);

    QStringList AboutLines;
    std::int32_t AboutLineIndex = 0;
    std::int16_t SelectedOption = 0;
    bool blnHoverOpt = false;
    FadeRgb FadeColor;
    FadeRgb FadeDelta;
    std::int32_t FadeInterval = 0;
    std::int32_t FadeSteps = 0;
    std::int32_t FadeCount = 0;

    // ---- Window chrome (chrome/) ------------------------------------------------------
    void picClose_MouseMove(int Button, int Shift, float X, float Y);
    void picClose_MouseDown(int Button, int Shift, float X, float Y);
    void picClose_MouseUp(int Button, int Shift, float X, float Y);
    void picClose_Click();
    void picMin_MouseMove(int Button, int Shift, float X, float Y);
    void picMin_MouseDown(int Button, int Shift, float X, float Y);
    void picMin_MouseUp(int Button, int Shift, float X, float Y);
    void picMin_Click();
    void picMax_MouseMove(int Button, int Shift, float X, float Y);
    void picMax_MouseDown(int Button, int Shift, float X, float Y);
    void picMax_MouseUp(int Button, int Shift, float X, float Y);
    void picMax_Click();
    void hkpicClose_WindowMessage(qint32 hwnd, qint32 uMsg, qint32 wParam, qint32 lParam);
    void hkpicMin_WindowMessage(qint32 hwnd, qint32 uMsg, qint32 wParam, qint32 lParam);
    void hkPicMax_WindowMessage(qint32 hwnd, qint32 uMsg, qint32 wParam, qint32 lParam);
    void lblTitle_MouseMove(std::int16_t Index, int Button, int Shift, float X, float Y);
    void ImgBG_MouseMove(std::int16_t Index, int Button, int Shift, float X, float Y);
    void ImgResize_MouseDown(int Button, int Shift, float X, float Y);
    void ImgResize_MouseUp(int Button, int Shift, float X, float Y);
    void tmrResize_Timer();
    void LayoutWindow(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
    void ApplyRoundedRegion();

    bool blnHoverClose = false;
    bool blnHoverMin = false;
    bool blnHoverMax = false;
    bool ResizeActive = false;
    QPoint ResizeStartCursor;
    std::int32_t ResizeStartWidth = 0;
    std::int32_t ResizeStartHeight = 0;
    // ---- end of the chrome section ----------------------------------------------------

  signals:
    // Each status log line, each progress share and each run's end as the run shows them,
    // for observers of the window's runs; the window itself does not listen.
    void StatusLogged(const QString& line);
    void ProgressShown(std::int16_t percent);
    void RunEnded(const lumetra::RunOutcome& outcome);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void ComposeWindow();
    void ConnectEvents();
    void SetUpResultsList();
    void SetClientSize(float width, float height);
    void SubstituteProductName();

    float widthTwips_ = 0;
    float heightTwips_ = 0;
    bool unloaded_ = false;
};

}  // namespace lumetra
