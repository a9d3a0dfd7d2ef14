#pragma once

#include <QValidator>

// Forces typed letters to upper case, as the login boxes do.
class UpperCaseValidator : public QValidator
{
    Q_OBJECT

public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};
