#pragma once

#include <QValidator>

namespace kavro {

// Keeps the search edit in lower case: whatever is typed or pasted is lower-cased with the index's
// own mapping (loweredText), so the edit's text and the name keys of the search agree byte for
// byte.
class LowerCaseValidator final : public QValidator {
    Q_OBJECT
  public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

}  // namespace kavro
