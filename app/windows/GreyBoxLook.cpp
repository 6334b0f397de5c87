#include "GreyBoxLook.h"

#include <QApplication>
#include <QCheckBox>
#include <QLinearGradient>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

namespace {

// The Windows style everywhere but in an indeterminate box's square, which is drawn empty and
// then filled as the Linux program's style fills it: a square a pixel in from the box's frame,
// in the text colour a little darkened, from light at the box's top to darker at its bottom.
class GreyBoxStyle final : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element != PE_IndicatorCheckBox || !(option->state & State_NoChange)) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        QStyleOptionButton empty;
        empty.QStyleOption::operator=(*option);
        empty.state = (option->state & ~State_NoChange) | State_Off;
        QProxyStyle::drawPrimitive(element, &empty, painter, widget);

        // The frame is the rectangle's outer pixel; drawRect's pen covers one more to the right
        // and below.
        const QRect square = option->rect.adjusted(2, 2, -3, -3);
        QColor mark = option->palette.text().color().darker(120);
        QLinearGradient fill(option->rect.topLeft(), option->rect.bottomLeft());
        mark.setAlpha(80);
        fill.setColorAt(0, mark);
        mark.setAlpha(140);
        fill.setColorAt(1, mark);
        mark.setAlpha(180);
        painter->save();
        painter->setPen(QPen(mark, 1));
        painter->setBrush(fill);
        painter->drawRect(square);
        painter->restore();
    }
};

} // namespace

void giveGreyBoxLook(QCheckBox &box)
{
    // One style for every box, kept by the application, which outlives the windows.
    static GreyBoxStyle *const style = [] {
        auto *created = new GreyBoxStyle;
        created->setParent(qApp);
        return created;
    }();
    box.setStyle(style);
}
