#pragma once

#include <QCheckBox>

// A COM box. It can show indeterminate (start-up sets COM3 so when it fell back), but the
// operator's click only ever checks or unchecks it: a grey or an unchecked box becomes checked,
// a checked one unchecked.
class ComCheckBox final : public QCheckBox {
    Q_OBJECT

public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override
    {
        setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
};
