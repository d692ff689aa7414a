#include "settings/PanelRows.h"

#include "render/view/ControlsLog.h"
#include "render/view/PanelParts.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWheelEvent>

namespace orbo::panel {

namespace {

// Checkboxes that read on a dark, moving background: an outlined box, violet with a white
// tick when ticked. Everything else is the application's style.
class CheckStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_IndicatorCheckBox)
            return QProxyStyle::drawPrimitive(element, option, painter, widget);
        const bool on = option->state & State_On;
        const bool enabled = option->state & State_Enabled;
        const QRectF box = QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (!enabled) painter->setOpacity(0.4);
        QPainterPath shape;
        shape.addRoundedRect(box, 3, 3);
        if (on) {
            painter->fillPath(shape, QColor::fromRgbF(0.49f, 0.30f, 1.00f));
            QPainterPath tick;
            tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
            tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
            tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.28);
            painter->setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->drawPath(tick);
        } else {
            painter->fillPath(shape, QColor(255, 255, 255, 20));
            painter->setPen(QPen(QColor(255, 255, 255, 110), 1));
            painter->drawPath(shape);
        }
        if (option->state & State_HasFocus) {
            painter->setPen(QPen(QColor::fromRgbF(0.61f, 0.43f, 1.00f, 0.8f), 1));
            painter->drawRoundedRect(box.adjusted(-1.5, -1.5, 1.5, 1.5), 4, 4);
        }
        painter->restore();
    }
};

QStyle* checkStyle() {
    static auto* style = new CheckStyle; // shared by every panel checkbox, for the program's life
    return style;
}

} // namespace

PopupChoice::PopupChoice(const QString& label, QWidget* parent) : QComboBox(parent) {
    setAccessibleName(label);
    setFont(sized(font(), 12));
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < int(choices_.size())) emit chosen(choices_[index].tag);
    });
}

void PopupChoice::setChoices(const std::vector<Choice>& choices, const QVariant& current) {
    const QSignalBlocker quiet(this);
    if (choices != choices_) {
        choices_ = choices;
        clear();
        for (const Choice& choice : choices_)
            addItem(choice.title);
    }
    int index = -1;
    for (int i = 0; i < int(choices_.size()); ++i)
        if (choices_[i].tag == current) {
            index = i;
            break;
        }
    setCurrentIndex(index);
}

QStringList PopupChoice::titles() const {
    QStringList titles;
    for (const Choice& choice : choices_)
        titles << choice.title;
    return titles;
}

QVariant PopupChoice::currentTag() const {
    const int index = currentIndex();
    return index >= 0 && index < int(choices_.size()) ? choices_[index].tag : QVariant();
}

bool PopupChoice::pick(const QString& title) {
    const int index = titles().indexOf(title);
    if (index < 0) return false;
    setCurrentIndex(index);
    emit activated(index);
    return true;
}

void PopupChoice::showPopup() {
    QComboBox::showPopup();
    if (!lcControls().isDebugEnabled()) return;
    const QAbstractItemView* list = view();
    for (int i = 0; i < count(); ++i) {
        const QRect item = list->visualRect(model()->index(i, modelColumn()));
        qCDebug(lcControls).noquote() << "pop-up" << accessibleName() << "item" << itemText(i) << "at"
                                      << QRect(list->viewport()->mapToGlobal(item.topLeft()), item.size());
    }
}

void PopupChoice::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

QWidget* newChoiceRow(const QString& label, PopupChoice* choice, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* text = new QLabel(label, row);
    text->setFont(sized(text->font(), 12));
    text->setFixedWidth(86);
    layout->addWidget(text, 0, Qt::AlignVCenter);
    choice->setParent(row);
    layout->addWidget(choice, 1, Qt::AlignVCenter);
    return row;
}

QCheckBox* newCheckBox(const QString& text, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setStyle(checkStyle());
    box->setFont(sized(box->font(), 12));
    return box;
}

} // namespace orbo::panel
