/*
 * Builds one column of settings rows and wires each control so that a user's choice goes straight
 * to the display model, the screen-saver settings, the settings store or the login entry. It also
 * redraws the rows whenever one of those sources signals a change. The constructor must run build,
 * then connectSources, then refresh: the connections need the widgets, and refresh fills them once
 * before any signal arrives. Each refresh method rewrites a whole group of rows from its source
 * rather than patching one field. The screen row and the sound-routing rows are inserted later
 * into the same column, next to rows kept as members for that purpose.
 */
#include "settings/AudioSettingsPanel.h"

#include "audio/DisplayModel.h"
#include "render/ThemePalette.h"
#include "render/view/OverlayButton.h"
#include "render/view/PanelParts.h"
#include "render/view/SaverFace.h"
#include "render/view/SliderRow.h"
#include "saver/WindowSystem.h"
#include "settings/PanelRows.h"
#include "settings/PanelTexts.h"
#include "settings/SoundRoutingRows.h"
#include "store/SettingsStore.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace orbo {

namespace {

const char* const inputHelp =
    "Orbo's virtual driver shows what Orbo plays, before its volume knob. Any other input works too.";
const char* const delayHelp =
    "Passes the sound on to that speaker as well, so one app can show the picture and play to an AirPlay "
    "speaker. AirPlay arrives about two seconds late: raise Sync picture until the picture lines up with the "
    "sound. If your AirPlay speaker is not listed, pick it once in your desktop's sound settings, then come "
    "back.";
const char* const limiterHelp = "The limiter turns the picture down when the music is loud and up when it is "
                                "quiet, so it stays about the same size.";
const char* const patternsHelp =
    "With no audio, the screen saver shows moving patterns. While you play music, it saves short samples of "
    "how the picture moved (only its shape, never any sound) and replays them in a random order. Until it "
    "has "
    "two, it makes up its own patterns.";
const char* const saverHelp =
    "After the chosen time with no mouse or keyboard use, the display takes over the screen. Any key, click "
    "or "
    "mouse movement brings your computer back, or asks for your account password if Require password to exit "
    "is ticked. Leave this app open (Ctrl+H hides it) and turn the desktop's own screen saver off or later "
    "than this.";

// Help texts are kept as UTF-8 literals; converting with fromUtf8 keeps any non-ASCII character
// intact.
QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Sets the object name and hands back the same pointer, so a widget can be created, named and
// stored or added in one expression; the names let findChild locate each widget.
template <typename T> T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

AudioSettingsPanel::AudioSettingsPanel(DisplayModel& display, SaverFace& saver, SettingsStore& settings,
                                       LoginItem login, QWidget* parent)
    : QWidget(parent), display_(display), saver_(saver), settings_(settings), login_(std::move(login)) {
    setObjectName(QStringLiteral("audioSettingsPanel"));
    setPalette(render::Theme::qtPalette());
    // The width is fixed, so long texts wrap inside panel::columnWidth instead of widening the
    // panel.
    setFixedWidth(panel::columnWidth);
    // connectSources reads input_, startNow_ and the other members that build creates, and refresh
    // runs last so the rows show the current state before the first change signal.
    build();
    connectSources();
    refresh();
}

void AudioSettingsPanel::build() {
    using namespace panel;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Returns the widget it adds, so rows needed later for visibility or as insertion anchors
    // (channelRow_, idleRow_) are stored in the same statement.
    auto add = [&](QWidget* widget) {
        column->addWidget(widget);
        return widget;
    };

    // Audio input.
    add(newHeading(QStringLiteral("AUDIO INPUT"), this));
    // The pop-up is created without a parent; newChoiceRow reparents it into the row it builds
    // beside the label.
    input_ = named(new PopupChoice(QStringLiteral("Input")), "input");
    add(named(newChoiceRow(QStringLiteral("Input"), input_, this), "inputRow"));
    channels_ = named(new PopupChoice(QStringLiteral("Channels")), "channels");
    channelRow_ = add(named(newChoiceRow(QStringLiteral("Channels"), channels_, this), "channelRow"));
    inputHelp_ = named(newHelpText(text(inputHelp), this), "inputHelp");
    add(inputHelp_);

    // Play-through, its delay and status.
    output_ = named(new PopupChoice(QStringLiteral("Play through")), "output");
    add(named(newChoiceRow(QStringLiteral("Play through"), output_, this), "outputRow"));
    // Bound to the stored key displayDelayMs over 0 to 3000 and formatted by delayText;
    // refreshAudio hides it while no output is chosen.
    delay_ = new SliderRow(settings_, keys::displayDelayMs, {0, 3000}, QStringLiteral("Sync picture"),
                           panel::delayText, SliderRow::panelLook, this);
    add(delay_);
    delayHelp_ = named(newHelpText(text(delayHelp), this), "delayHelp");
    add(delayHelp_);
    // Starts empty; refreshAudio fills it with the output status and hides it while that status is
    // empty.
    outputStatus_ = named(newHelpText({}, this), "outputStatus");
    add(outputStatus_);

    // Level and limiter.
    add(new SliderRow(settings_, keys::displayGainDb, {-20, 40}, QStringLiteral("Display level"),
                      panel::gainText, SliderRow::panelLook, this));
    add(new SliderRow(settings_, keys::displayLimiter, {0, 1}, QStringLiteral("Limiter"), panel::limiterText,
                      SliderRow::panelLook, this));
    // Kept as a member because refreshLimiter dims it when panel::limiterOff says the limiter
    // value means off.
    holdAt_ = new SliderRow(settings_, keys::displayTargetDb, {-40, -6}, QStringLiteral("Hold at"),
                            panel::holdAtText, SliderRow::panelLook, this);
    add(holdAt_);
    add(newHelpText(text(limiterHelp), this));
    add(newDivider(this));

    // Screen saver.
    add(newHeading(QStringLiteral("SCREEN SAVER"), this));
    idle_ = named(new PopupChoice(QStringLiteral("Start after")), "idle");
    idleRow_ = add(named(newChoiceRow(QStringLiteral("Start after"), idle_, this), "idleRow"));
    // Creates startNow_, requirePassword_ and openAtLogin_, which connectSources needs to exist.
    add(newActionRow());
    coverAllScreens_ = named(newCheckBox(QStringLiteral("Cover all screens"), this), "coverAllScreens");
    add(coverAllScreens_);

    // Idle patterns and learning.
    idlePatterns_ = named(newCheckBox(QStringLiteral("Show moving patterns when there is no audio"), this),
                          "idlePatterns");
    add(idlePatterns_);
    learnMusic_ = named(newCheckBox(QStringLiteral("Learn from the music I play"), this), "learnMusic");
    add(learnMusic_);
    add(newSamplesRow());
    // Hidden until setClipSaveStatus is given a non-empty text.
    clipSaveStatus_ = named(newNote({}, 10, redColour(), this), "clipSaveStatus");
    clipSaveStatus_->hide();
    add(clipSaveStatus_);
    add(newHelpText(text(patternsHelp), this));

    // The unlock notice and log, the saver's help and "Reset".
    notice_ = named(newNote({}, 10, redColour(), this), "notice");
    add(notice_);
    authNote_ = named(newNote({}, 9, mutedColour(), this), "authNote");
    authNote_->setFont(monospaced(9));
    add(authNote_);
    add(newHelpText(text(saverHelp), this));
    auto* reset = named(new PlainButton(QStringLiteral("Reset"), this), "reset");
    // Added straight to the layout with left alignment, so the button keeps its own width instead
    // of spanning the column.
    column->addWidget(reset, 0, Qt::AlignLeft);
    connect(reset, &QAbstractButton::clicked, this, &AudioSettingsPanel::resetLevels);
    // forget_ exists only after newSamplesRow has run above, so this connection has to come after
    // that call.
    connect(forget_, &QAbstractButton::clicked, this, &AudioSettingsPanel::forgetClips);
    // Runs once every row is in place; addScreenChoice runs it again after inserting its row.
    alignRowColumns(*this);
}

QWidget* AudioSettingsPanel::newActionRow() {
    using namespace panel;
    auto* actions = named(new QWidget(this), "actionRow");
    startNow_ = named(new OverlayButton(QStringLiteral("Start now"), actions), "startNow");
    startNow_->setFont(sized(startNow_->font(), 12));
    // TabFocus: the button is reached by Tab, but a click does not take focus.
    startNow_->setFocusPolicy(Qt::TabFocus);
    markRowLabel(startNow_);
    requirePassword_ =
        named(newCheckBox(QStringLiteral("Require password to exit"), actions), "requirePassword");
    openAtLogin_ = named(newCheckBox(QStringLiteral("Open at login"), actions), "openAtLogin");
    // "Start now" in the column of the row labels, under "Start after"; the two checkboxes one
    // under the other in the column of the pop-ups and sliders, so nothing is left alone on a
    // line of its own in any font.
    auto* grid = new QGridLayout(actions);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->addWidget(startNow_, 0, 0, Qt::AlignVCenter);
    grid->addWidget(requirePassword_, 0, 1, Qt::AlignVCenter);
    grid->addWidget(openAtLogin_, 1, 1);
    // Only column 1 stretches, so column 0 keeps the width of the Start now button and the
    // checkboxes take the rest.
    grid->setColumnStretch(1, 1);
    // On a Wayland session the desktop holds the lock: a muted note says so.
    if (const QString note = saver_.passwordNote(); !note.isEmpty())
        grid->addWidget(named(newNote(note, 9, mutedColour(), actions), "passwordNote"), 2, 0, 1, 2);
    return actions;
}

QWidget* AudioSettingsPanel::newSamplesRow() {
    using namespace panel;
    auto* row = named(new QWidget(this), "samplesRow");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    samples_ = named(new QLabel(row), "samples");
    samples_->setFont(sized(samples_->font(), 10));
    samples_->setWordWrap(true); // beside "Forget", the longer text takes two lines
    samples_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette samplesPalette = samples_->palette();
    samplesPalette.setColor(QPalette::WindowText, mutedColour());
    samples_->setPalette(samplesPalette);
    forget_ = named(new PlainButton(QStringLiteral("Forget"), row), "forget");
    // The text's first line on the button's baseline.
    const int baseline = forget_->fontMetrics().ascent() + 1;
    // The top margin shifts the label down by the difference in ascents, clamped at 0. For
    // example, a button ascent of 14 gives a baseline of 15, and a label ascent of 10 then gives a
    // 5-pixel margin; a label with a larger ascent gets none.
    samples_->setContentsMargins(0, std::max(baseline - samples_->fontMetrics().ascent(), 0), 0, 0);
    // The label takes the stretch (1) and the button none; both are top-aligned so the margin
    // above decides where the baselines meet.
    layout->addWidget(samples_, 1, Qt::AlignTop);
    layout->addWidget(forget_, 0, Qt::AlignTop);
    return row;
}

void AudioSettingsPanel::connectSources() {
    // What the user picks goes to the model, the saver or the store at once.
    connect(input_, &panel::PopupChoice::chosen, this,
            [this](const QVariant& tag) { display_.setDeviceName(tag.toString()); });
    connect(channels_, &panel::PopupChoice::chosen, this,
            [this](const QVariant& tag) { display_.setChannelPair(tag.toLongLong()); });
    connect(output_, &panel::PopupChoice::chosen, this,
            [this](const QVariant& tag) { display_.setOutputName(tag.toString()); });
    connect(idle_, &panel::PopupChoice::chosen, this,
            [this](const QVariant& tag) { saver_.setIdleMinutes(tag.toLongLong()); });
    connect(startNow_, &QAbstractButton::clicked, this, [this] { saver_.start(); });
    // clicked, not toggled: setChecked in the refresh methods does not emit clicked, so only a
    // user's click writes to the saver or the store, and no refresh loops back.
    connect(requirePassword_, &QCheckBox::clicked, this, [this](bool on) { saver_.setRequirePassword(on); });
    connect(coverAllScreens_, &QCheckBox::clicked, this, [this](bool on) { saver_.setCoverAllScreens(on); });
    connect(openAtLogin_, &QCheckBox::clicked, this, [this](bool on) {
        login_.setEnabled(on); // a failure is logged; the box then shows what is on disk
        refreshLogin();
    });
    connect(idlePatterns_, &QCheckBox::clicked, this,
            [this](bool on) { settings_.setValue(keys::idlePatterns, on); });
    connect(learnMusic_, &QCheckBox::clicked, this,
            [this](bool on) { settings_.setValue(keys::learnMusic, on); });

    // And every row follows its source.
    for (auto signal :
         {&DisplayModel::devicesChanged, &DisplayModel::deviceNameChanged, &DisplayModel::channelPairChanged,
          &DisplayModel::outputDevicesChanged, &DisplayModel::outputNameChanged,
          &DisplayModel::outputStatusChanged, &DisplayModel::learnedClipsChanged})
        connect(&display_, signal, this, &AudioSettingsPanel::refreshAudio);
    // Any of these saver signals reruns the whole of refreshSaver, just as any of the model
    // signals above reruns refreshAudio, even when only one row changed.
    for (auto signal :
         {&SaverFace::idleMinutesChanged, &SaverFace::requirePasswordChanged,
          &SaverFace::coverAllScreensChanged, &SaverFace::noticeChanged, &SaverFace::authNoteChanged})
        connect(&saver_, signal, this, &AudioSettingsPanel::refreshSaver);
    // One handler serves every stored key; only the limiter key and the two pattern keys lead to a
    // refresh here, and other keys pass through this connection untouched.
    connect(&settings_, &SettingsStore::changed, this, [this](const QString& key) {
        if (key == QLatin1String(keys::displayLimiter)) refreshLimiter();
        if (key == QLatin1String(keys::idlePatterns) || key == QLatin1String(keys::learnMusic))
            refreshPatterns();
    });
}

void AudioSettingsPanel::refresh() {
    // Each group refresh also runs alone from its own signals; this runs all five.
    refreshAudio();
    refreshSaver();
    refreshPatterns();
    refreshLimiter();
    refreshLogin();
}

void AudioSettingsPanel::refreshAudio() {
    // The selected device, when there is one, also decides the channel choices below.
    const auto selected = display_.selectedDevice();
    input_->setChoices(panel::inputChoices(display_.devices(), selected.has_value(), display_.deviceName()),
                       display_.deviceName());
    const auto channels = panel::selectedChannels(selected);
    // The channel row is hidden when showsChannelRow rejects the channels of the selected device;
    // the pop-up is still refilled either way.
    channelRow_->setVisible(panel::showsChannelRow(channels));
    // The current pair is wrapped as qint64 so it can match the integer tags of the channel
    // choices by QVariant equality.
    channels_->setChoices(panel::channelChoices(channels),
                          QVariant::fromValue(qint64(display_.channelPair())));
    output_->setChoices(panel::outputChoices(display_.outputDevices(), display_.outputName()),
                        display_.outputName());
    // An empty output name means no play-through, and the delay slider and its help are hidden
    // then.
    const bool playingThrough = !display_.outputName().isEmpty();
    delay_->setVisible(playingThrough);
    delayHelp_->setVisible(playingThrough);
    outputStatus_->setText(display_.outputStatus());
    outputStatus_->setVisible(!display_.outputStatus().isEmpty());
    samples_->setText(panel::samplesText(display_.learnedClips()));
    // "Forget" follows the text, which wraps only where the row is too narrow for it.
    samples_->setMaximumWidth(samples_->fontMetrics().horizontalAdvance(samples_->text()) + 1);
    // Forget is shown only when at least one clip has been learned.
    forget_->setVisible(display_.learnedClips() >= 1);
}

void AudioSettingsPanel::refreshSaver() {
    // idleChoices gives the same list each time, so setChoices only moves the selection, because
    // it rebuilds items only when the list differs.
    idle_->setChoices(panel::idleChoices(), QVariant::fromValue(qint64(saver_.idleMinutes())));
    // setChecked does not emit clicked, so these updates do not travel back to the saver.
    requirePassword_->setChecked(saver_.requirePassword());
    coverAllScreens_->setChecked(saver_.coverAllScreens());
    notice_->setText(saver_.notice());
    notice_->setVisible(!saver_.notice().isEmpty());
    authNote_->setText(saver_.authNote());
    authNote_->setVisible(!saver_.authNote().isEmpty());
}

void AudioSettingsPanel::refreshPatterns() {
    idlePatterns_->setChecked(settings_.boolean(keys::idlePatterns));
    learnMusic_->setChecked(settings_.boolean(keys::learnMusic));
}

void AudioSettingsPanel::refreshLimiter() {
    // The stored limiter value is read as a finite real; Hold at is dimmed while limiterOff judges
    // that value as off.
    holdAt_->setDimmed(panel::limiterOff(settings_.finiteReal(keys::displayLimiter)));
}

void AudioSettingsPanel::refreshLogin() {
    openAtLogin_->setChecked(login_.enabled());
}

void AudioSettingsPanel::addSoundRouting(SoundRouter& router, SilenceAdvisor& advisor) {
    // layout() is the QVBoxLayout that build creates on this widget, which is what makes the cast
    // hold.
    auto* column = static_cast<QVBoxLayout*>(layout());
    // Inserted right after the input help text, so the routing rows sit between the input rows and
    // the Play through row.
    column->insertWidget(column->indexOf(inputHelp_) + 1, new SoundRoutingRows(router, advisor, this));
}

void AudioSettingsPanel::addScreenChoice(WindowSystem& windowSystem) {
    // A second call returns at once, keeping a single Screen row and a single set of connections.
    if (screen_) return;
    // Kept so that refreshScreens can read the screens later.
    windowSystem_ = &windowSystem;
    screen_ = named(new panel::PopupChoice(QStringLiteral("Screen")), "screen");
    auto* column = static_cast<QVBoxLayout*>(layout());
    // Inserted directly under the Start after row.
    column->insertWidget(column->indexOf(idleRow_) + 1,
                         named(panel::newChoiceRow(QStringLiteral("Screen"), screen_, this), "screenRow"));
    // The new row's label joins the label column, so the columns are aligned again.
    alignRowColumns(*this);
    connect(screen_, &panel::PopupChoice::chosen, this,
            [this](const QVariant& tag) { settings_.setValue(keys::pictureScreen, tag.toString()); });
    connect(&windowSystem, &WindowSystem::screensChanged, this, &AudioSettingsPanel::refreshScreens);
    // A second handler on the same changed signal, this one reacting only to the pictureScreen
    // key.
    connect(&settings_, &SettingsStore::changed, this, [this](const QString& key) {
        if (key == QLatin1String(keys::pictureScreen)) refreshScreens();
    });
    // Fills the row at once rather than waiting for the first signal.
    refreshScreens();
}

void AudioSettingsPanel::refreshScreens() {
    // Does nothing until addScreenChoice has created the row.
    if (!screen_) return;
    QStringList connected;
    for (const WindowSystem::Screen& screen : windowSystem_->screens())
        connected.append(screen.name);
    // The stored name goes to screenChoices along with the connected names and is also the current
    // tag, so the pop-up selects whichever choice carries that tag.
    const QString chosen = settings_.string(keys::pictureScreen);
    screen_->setChoices(panel::screenChoices(connected, chosen), chosen);
}

void AudioSettingsPanel::setClipSaveStatus(const QString& text) {
    clipSaveStatus_->setText(text);
    clipSaveStatus_->setVisible(!text.isEmpty());
}

void AudioSettingsPanel::resetLevels() {
    // Writes only these three keys; the write to displayLimiter comes back through
    // SettingsStore::changed into refreshLimiter, which judges the dimming of Hold at again.
    settings_.setValue(keys::displayGainDb, -16.0);
    settings_.setValue(keys::displayLimiter, 0.0);
    settings_.setValue(keys::displayTargetDb, -20.0);
}

void AudioSettingsPanel::forgetClips() {
    // The library is cleared first and the learned count is then set to 0 separately; the samples
    // text and the Forget button follow that count.
    display_.library().clear();
    display_.setLearnedClips(0);
}

void AudioSettingsPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The entry may have been changed outside the program since the panel was last shown.
    refreshLogin();
}

} // namespace orbo
