/*
 * Upper-cases whatever is typed and accepts every text, leaving the cursor alone.
 */
#include "UpperCaseValidator.h"

QValidator::State UpperCaseValidator::validate(QString& input, int& pos) const
{
    Q_UNUSED(pos);
    input = input.toUpper();
    return Acceptable;
}
