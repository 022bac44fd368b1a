/*
 * Shows one trend window in an MDI area, tracked by the global FormVerlauf pointer;
 * ShowTrendWindow reuses it or creates it with its stored placement. Timer1 redraws the picture
 * each second from the shared live history unless paused. The pause stores the newest sample's
 * time in frozenAt_, which DrawTrend hands to the layout and the painter. A save copies the chosen
 * samples on the GUI thread into a SaveJob shared with a worker std::thread. Progress and
 * cancellation pass through atomics, and the worker posts SaveFinished back to the GUI thread. The
 * span and profile choice are written when the subwindow closes and read back by the constructor.
 */
#include "diagrams/ui/Verlauf.h"
#include "app/DialogHook.h"
#include "app/Global.h"
#include "app/StrHolder.h"
#include "app/Utils.h"
#include "app/ui/Desktop.h"
#include "app/ui/MdiChild.h"
#include "diagrams/ui/Diagramm.h"
#include "language/Language.h"
#include "language/ui/Translate.h"
#include "tables/MeasurementTable.h"
#include "tables/Recorder.h"
#include "tables/ui/TableMessages.h"
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <atomic>
#include <optional>
#include <thread>

// The QPointer becomes null by itself when the window is destroyed; the destructor clears it as
// well.
QPointer<TFormVerlauf> FormVerlauf;
// When left empty, SaveFinished treats every saved table as not opened.
std::function<bool(const QString&)> TFormVerlauf::OpenSavedTable;

// A save on the worker thread: the copy of the samples, what it tells back.
struct TFormVerlauf::SaveJob {
    std::vector<HistorySample> samples;
    QString path;
    HistorySaveOptions options;
    // Rows written so far, set by the worker's callback and read by SaveProgress on the GUI
    // thread.
    std::atomic<int> done{0};
    // Set by the GUI thread (Abbruch or the destructor) and read by the worker's callback, which
    // stops the save once it is true.
    std::atomic<bool> cancel{false};
    // result and error are written only by the worker before it posts SaveFinished; the GUI thread
    // reads them after join(), which orders the accesses.
    HistorySaveResult result;
    std::optional<TableError> error;
};

namespace {
// Section and keys under which span and profile index are kept in the window state file.
const QString kSection = QStringLiteral("Verlauf");
const QString kSpanTag = QStringLiteral("EditSpanne.Tag");
const QString kProfilTag = QStringLiteral("EditProfil.Tag");
} // namespace

TFormVerlauf::TFormVerlauf(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormVerlauf"));
    SetHelpTopic(this, QStringLiteral("Anzeige"));
    setWindowTitle(QStringLiteral("Verlauf"));
    FormVerlauf = this;
    BuildControls();
    // Runs after BuildControls so that every named child already exists.
    TranslateForm(this);
    const int span =
        ReadInt(ReadPlacementText(PlacementStore::WindowStateFile, kSection, kSpanTag));
    const int profile =
        ReadInt(ReadPlacementText(PlacementStore::WindowStateFile, kSection, kProfilTag));
    EditSpanne->setCurrentIndex(EffectiveTrendSpan(span));
    // A stored index outside the current list is ignored, for example -1 written when no profile
    // was chosen.
    if (profile >= 0 && profile < EditProfil->count()) EditProfil->setCurrentIndex(profile);
    // The first picture comes from ShowTrendWindow's DrawTrend call; the timer only redraws from
    // one second on.
    Timer1->start();
}

TFormVerlauf::~TFormVerlauf() {
    Timer1->stop();
    // joinable() holds only while a worker exists that SaveFinished has not joined yet.
    if (saveThread_.joinable()) {
        // The window goes: the save stops at its next row and leaves no file (its report of
        // the end, posted to this window, goes with it).
        save_->cancel = true;
        saveThread_.join();
    }
    // The global is cleared only while it still points to this window.
    if (FormVerlauf == this) FormVerlauf = nullptr;
}

void TFormVerlauf::BuildControls() {
    StrHolder1 = new TStrHolder(
        QStringLiteral("StrHolder1"),
        {QStringLiteral("Der Verlauf wurde als Tabelle gespeichert:"),
         QStringLiteral("Der Verlauf wurde als Tabelle gespeichert (nicht geöffnet, eine Tabelle "
                        "ist schon offen):"),
         QStringLiteral("Der Verlauf ist noch leer."),
         QStringLiteral("Die Datei existiert schon. Der Verlauf wird nur in eine neue Tabelle "
                        "gespeichert:"),
         QStringLiteral("Speichern: %1 %"),
         QStringLiteral("Speichern abgebrochen, keine Datei angelegt.")},
        this);
    DialogTexts = new TStrHolder(
        QStringLiteral("DialogTexts"),
        {QStringLiteral("Neue Datei anlegen"), QStringLiteral("Meßdatentabelle")}, this);

    PanelTop = new QWidget(this);
    PanelTop->setObjectName(QStringLiteral("PanelTop"));
    auto* top = new QHBoxLayout(PanelTop);
    top->setContentsMargins(6, 4, 6, 4);
    Btclose = new QToolButton(PanelTop);
    Btclose->setObjectName(QStringLiteral("Btclose"));
    Btclose->setToolTip(QStringLiteral("Fenster schließen"));
    Btclose->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    Btclose->setAutoRaise(true);
    Btclose->setFixedSize(38, 36);
    LabelSpanne = new QLabel(QStringLiteral("Zeitspanne"), PanelTop);
    LabelSpanne->setObjectName(QStringLiteral("LabelSpanne"));
    EditSpanne = new QComboBox(PanelTop);
    EditSpanne->setObjectName(QStringLiteral("EditSpanne"));
    for (const TimeScale& s : TrendSpans)
        EditSpanne->addItem(QString::fromLatin1(s.text));
    LabelProfil = new QLabel(QStringLiteral("Profil"), PanelTop);
    LabelProfil->setObjectName(QStringLiteral("LabelProfil"));
    EditProfil = new QComboBox(PanelTop);
    EditProfil->setObjectName(QStringLiteral("EditProfil"));
    EditProfil->setMinimumWidth(180);
    // An error while filling the profile list is shown, but the window is still built.
    if (const QString error = FillProfileList(EditProfil); !error.isEmpty()) ErrorBox(error);
    BtPause = new QPushButton(QStringLiteral("Pause"), PanelTop);
    BtPause->setObjectName(QStringLiteral("BtPause"));
    BtPause->setToolTip(QStringLiteral("Bild anhalten, der Verlauf läuft weiter"));
    // Checkable, so toggled carries the pause state to BtPauseClick.
    BtPause->setCheckable(true);
    top->addWidget(Btclose);
    top->addSpacing(12);
    top->addWidget(LabelSpanne);
    top->addWidget(EditSpanne);
    top->addSpacing(12);
    top->addWidget(LabelProfil);
    top->addWidget(EditProfil);
    top->addSpacing(12);
    top->addWidget(BtPause);
    top->addStretch(1);

    PaintBox = new TDiagramBox(this);
    PaintBox->setObjectName(QStringLiteral("PaintBox"));
    PaintBox->setMinimumSize(kMinimumPicture);
    // Each resize redraws the picture at the new size, also while paused.
    PaintBox->OnResize = [this] { DrawTrend(); };

    PanelBottom = new QWidget(this);
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    auto* bottom = new QHBoxLayout(PanelBottom);
    bottom->setContentsMargins(6, 2, 6, 2);
    BtSpeichern = new QPushButton(QStringLiteral("Als Tabelle speichern"), PanelBottom);
    BtSpeichern->setObjectName(QStringLiteral("BtSpeichern"));
    BtSpeichern->setToolTip(QStringLiteral("Den Verlauf als neue Meßdatentabelle speichern"));
    LabelIntervall = new QLabel(QStringLiteral("Intervall"), PanelBottom);
    LabelIntervall->setObjectName(QStringLiteral("LabelIntervall"));
    EditIntervall = new QComboBox(PanelBottom);
    EditIntervall->setObjectName(QStringLiteral("EditIntervall"));
    for (const IntervalEntry& e : IntervalEntries)
        EditIntervall->addItem(QString::fromLatin1(e.text));
    cbNurBetrieb = new QCheckBox(QStringLiteral("Nur Betrieb"), PanelBottom);
    cbNurBetrieb->setObjectName(QStringLiteral("cbNurBetrieb"));
    cbGanzerVerlauf = new QCheckBox(QStringLiteral("ganzer Verlauf"), PanelBottom);
    cbGanzerVerlauf->setObjectName(QStringLiteral("cbGanzerVerlauf"));
    bottom->addWidget(BtSpeichern);
    bottom->addSpacing(12);
    bottom->addWidget(LabelIntervall);
    bottom->addWidget(EditIntervall);
    bottom->addWidget(cbNurBetrieb);
    bottom->addWidget(cbGanzerVerlauf);
    bottom->addSpacing(12);
    LabelFortschritt = new QLabel(PanelBottom);
    LabelFortschritt->setObjectName(QStringLiteral("LabelFortschritt"));
    BtAbbruch = new QPushButton(QStringLiteral("Abbruch"), PanelBottom);
    BtAbbruch->setObjectName(QStringLiteral("BtAbbruch"));
    // Shown only while a save runs.
    BtAbbruch->hide();
    bottom->addWidget(LabelFortschritt);
    bottom->addWidget(BtAbbruch);
    bottom->addStretch(1);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(PanelTop);
    root->addWidget(PaintBox, 1);
    root->addWidget(PanelBottom);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TFormVerlauf::Timer1Timer);
    connect(Btclose, &QToolButton::clicked, this, &TFormVerlauf::BtcloseClick);
    connect(BtPause, &QPushButton::toggled, this, &TFormVerlauf::BtPauseClick);
    connect(BtSpeichern, &QPushButton::clicked, this, &TFormVerlauf::BtSpeichernClick);
    connect(BtAbbruch, &QPushButton::clicked, this, &TFormVerlauf::BtAbbruchClick);
    saveTimer_ = new QTimer(this);
    saveTimer_->setInterval(200);
    connect(saveTimer_, &QTimer::timeout, this, &TFormVerlauf::SaveProgress);
    // A new span or profile is drawn at once. This matters while paused, because the timer draws
    // nothing then.
    connect(EditSpanne, &QComboBox::activated, this, [this] { DrawTrend(); });
    connect(EditProfil, &QComboBox::activated, this, [this] { DrawTrend(); });
}

const QImage& TFormVerlauf::Picture() const {
    return PaintBox->Picture();
}

void TFormVerlauf::DrawTrend() {
    const QSize size = PaintBox->size();
    // A hidden or zero-sized box gets no picture; the next resize or tick draws it.
    if (size.isEmpty() || !PaintBox->isVisible()) return;
    std::vector<ProfileEntry> entries;
    QString error;
    // A profile that cannot be read is not fatal: the picture is drawn with no entries, and the
    // error text goes into layout_ for PaintTrend to show.
    try {
        if (EditProfil->currentIndex() >= 0) entries = ReadProfile(EditProfil->currentText());
    } catch (const TableError& e) {
        error = TableErrorText(e);
    }
    const LiveHistory& history = ProgramHistory();
    layout_ = LayoutTrend(entries, size.width(), size.height(), EditSpanne->currentIndex(), history,
                          frozenAt_);
    layout_.error = error;
    PaintBox->Draw(
        [&](QPainter& p) { PaintTrend(p, layout_, history, frozenAt_, GermanLanguage); });
}

void TFormVerlauf::Timer1Timer() {
    // While paused the picture changes only through a resize, a list choice or the pause button.
    if (!Paused()) DrawTrend();
}

void TFormVerlauf::BtcloseClick() {
    CloseChildWindow(this);
}

void TFormVerlauf::BtPauseClick(bool paused) {
    const LiveHistory& history = ProgramHistory();
    // Freezes at the newest sample's time; releasing the button gives 0, which means running.
    frozenAt_ = paused && history.Size() > 0 ? history.At(history.Size() - 1).msecs : 0;
    // Paused() tests frozenAt_ != 0, so an empty history (or a newest time of 0) freezes at 1 to
    // stay paused.
    if (paused && frozenAt_ == 0) frozenAt_ = 1; // nothing yet: freeze the empty picture
    DrawTrend();
}

void TFormVerlauf::BtSpeichernClick() {
    // Only one save runs at a time.
    if (save_) return;
    const LiveHistory& history = ProgramHistory();
    // TrendNewest gives the index of the newest sample in the picture, negative when there is
    // none. When paused, samples after the frozen moment are left out.
    const int newest = TrendNewest(history, frozenAt_);
    if (newest < 0) {
        InfoBox(StrHolder1->at(2));
        return;
    }
    // The span shown: the samples after its left edge, up to the picture's newest one.
    int first = 0;
    if (!cbGanzerVerlauf->isChecked()) {
        const TimeScale& s = TrendSpans[size_t(EffectiveTrendSpan(EditSpanne->currentIndex()))];
        const qint64 left = history.At(newest).msecs - qint64(s.PageSeconds() * 1000);
        first = newest;
        // Walks back while the earlier sample is strictly later than the left edge. With a 600 s
        // page and a newest time of 1,000,000 ms, the left edge is 400,000: a sample at 401,000 is
        // kept and one at 400,000 is not. At least the newest sample is always saved.
        while (first > 0 && history.At(first - 1).msecs > left)
            --first;
    }
    DialogRequest r{DialogKind::SaveFileUnasked,
                    {},
                    DialogTexts->at(0),
                    Settings.Datenpfad,
                    DialogTexts->at(1) + QStringLiteral(" (*.dbf)"),
                    {}};
    const DialogAnswer a = RunDialog(r);
    if (!a.accepted || a.text.isEmpty()) return;
    QString path = a.text;
    // A name without a suffix gets ".dbf", so "Messung" becomes "Messung.dbf"; "a.txt" stays as
    // typed.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".dbf");
    // An existing file is never overwritten, whether at the typed path or at the path
    // ResolveTablePath gives for it.
    if (QFileInfo::exists(path) || QFileInfo::exists(ResolveTablePath(path))) {
        ErrorBox(StrHolder1->at(3) + QLatin1Char('\n') + path);
        return;
    }
    auto job = std::make_shared<SaveJob>();
    job->path = path;
    job->options.intervalSeconds =
        IntervalEntries[size_t(std::max(0, EditIntervall->currentIndex()))].seconds;
    job->options.onlyFiring = cbNurBetrieb->isChecked();
    job->options.aktivO2 = Settings.AktivO2;
    // The copy is taken here, where the sampler adds to the ring; the file is written elsewhere,
    // so no sample waits for the disk.
    job->samples = history.Copy(first, newest + 1 - first);
    save_ = job;
    BtSpeichern->setEnabled(false);
    BtAbbruch->show();
    LabelFortschritt->setText(StrHolder1->at(4).arg(0));
    saveTimer_->start();
    // The lambda holds its own shared_ptr, so the job lives as long as either the window's save_
    // or the worker needs it.
    saveThread_ = std::thread([this, job] {
        try {
            job->result =
                SaveHistorySamples(job->samples, job->path, job->options, [&job](int done) {
                    job->done = done;
                    return !job->cancel;
                });
        } catch (const TableError& e) {
            job->error = e;
        }
        // Posted last, so when SaveFinished runs, the worker has nothing left to do but return.
        QMetaObject::invokeMethod(this, &TFormVerlauf::SaveFinished, Qt::QueuedConnection);
    });
}

void TFormVerlauf::BtAbbruchClick() {
    // Only raises the flag; the worker stops at its next progress callback.
    if (save_) save_->cancel = true;
}

void TFormVerlauf::SaveProgress() {
    if (!save_ || save_->samples.empty()) return;
    // 64-bit arithmetic keeps done × 100 from overflowing int; 250 of 1000 rows shows 25. The
    // empty check above avoids a division by zero.
    const int percent = int(qint64(save_->done) * 100 / qint64(save_->samples.size()));
    LabelFortschritt->setText(StrHolder1->at(4).arg(percent));
}

void TFormVerlauf::SaveFinished() {
    saveTimer_->stop();
    // The worker has posted this call as its last step, so join() returns almost at once.
    saveThread_.join();
    // Moving save_ out makes Saving() false and allows the next save.
    const std::shared_ptr<SaveJob> job = std::move(save_);
    BtSpeichern->setEnabled(true);
    BtAbbruch->hide();
    LabelFortschritt->clear();
    if (job->error) {
        ErrorBox(TableErrorText(*job->error));
        return;
    }
    if (job->result.cancelled) {
        // Set after the clear above, so the cancel message stays in the panel.
        LabelFortschritt->setText(StrHolder1->at(5));
        return;
    }
    // Message 0 when the table was opened, 1 otherwise, followed by the file name and row count,
    // for example "Messung.dbf (1200)".
    const bool opened = OpenSavedTable && OpenSavedTable(job->path);
    InfoBox(StrHolder1->at(opened ? 0 : 1) + QLatin1Char('\n') + QFileInfo(job->path).fileName() +
            QStringLiteral(" (%1)").arg(job->result.rows));
}

bool TFormVerlauf::eventFilter(QObject* watched, QEvent* event) {
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    // ShowTrendWindow installs this filter on the subwindow. Its Close event stores the state, and
    // the event is passed on, not consumed.
    if (sub && watched == sub && event->type() == QEvent::Close) SaveState();
    return QWidget::eventFilter(watched, event);
}

void TFormVerlauf::SaveState() {
    // Stopping Timer1 ends the redraws while the window closes.
    Timer1->stop();
    WritePlacementText(PlacementStore::WindowStateFile, kSection, kSpanTag,
                       QString::number(EditSpanne->currentIndex()));
    WritePlacementText(PlacementStore::WindowStateFile, kSection, kProfilTag,
                       QString::number(EditProfil->currentIndex()));
}

TFormVerlauf* ShowTrendWindow(QMdiArea* area) {
    // An existing window is only brought to the front; no second one is made.
    if (FormVerlauf) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(FormVerlauf->parentWidget()))
            area->setActiveSubWindow(sub);
        FormVerlauf->raise();
        return FormVerlauf;
    }
    auto* form = new TFormVerlauf;
    QMdiSubWindow* sub = area->addSubWindow(form);
    // Closing the subwindow deletes it together with the form, which clears FormVerlauf.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setObjectName(QStringLiteral("FormVerlaufFrame"));
    sub->setWindowIcon(form->style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    const int state = (new TChildPlacement(sub, PlacementStore::WindowStateFile, kSection, true))
                          ->Restore(QSize(760, 480));
    sub->installEventFilter(form);
    sub->show();
    // A Restore result of 2 opens the window maximized.
    if (state == 2) sub->showMaximized();
    area->setActiveSubWindow(sub);
    form->DrawTrend();
    return form;
}
