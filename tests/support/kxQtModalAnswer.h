#pragma once

#include <functional>
#include <memory>

#include <QApplication>
#include <QTimer>
#include <QWidget>

// Answers the next modal dialog once it is up: polls for the active modal
// widget and hands it to `answer`, which closes it.
inline void kxAnswerNextModal(std::function<void(QWidget*)> answer)
{
  // Only the pending timer owns the poll: it must not own itself, or it
  // would never be freed.
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [answer, weak = std::weak_ptr<std::function<void()>>(poll)] {
    if (QWidget* modal = QApplication::activeModalWidget())
      answer(modal);
    else if (auto self = weak.lock())
      QTimer::singleShot(
        5, [self] { (*self)(); });
  };
  QTimer::singleShot(0, [poll] { (*poll)(); });
}
