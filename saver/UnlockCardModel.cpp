/*
 * The setters store the text and always emit their signal, even for an unchanged value; countWrong
 * and askForFocus only raise a counter, whose new value is what the card reacts to.
 */
#include "saver/UnlockCardModel.h"

namespace orbo {

void UnlockCardModel::setMessage(const QString& text) {
    message_ = text;
    emit messageChanged();
}

void UnlockCardModel::setNotice(const QString& text) {
    notice_ = text;
    emit noticeChanged();
}

void UnlockCardModel::setCheckNote(const QString& text) {
    checkNote_ = text;
    emit checkNoteChanged();
}

void UnlockCardModel::countWrong() {
    ++wrongTick_;
    emit wrongTickChanged();
}

void UnlockCardModel::askForFocus() {
    ++focusTick_;
    emit focusTickChanged();
}

} // namespace orbo
