#pragma once

#include <functional>

#include <QApplication>
#include <QTimer>
#include <QWidget>

// Answers the next modal dialog once it is up: polls for the active modal
// widget and hands it to `answer`, which closes it.
inline void kxAnswerNextModal(std::function<void(QWidget*)> answer)
{
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [answer, poll] {
    if (QWidget* modal = QApplication::activeModalWidget())
      answer(modal);
    else
      QTimer::singleShot(5, *poll);
  };
  QTimer::singleShot(0, *poll);
}
