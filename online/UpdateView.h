// What the update conversation shows. The session decides every step; the
// screen that implements this only shows it and reports the buttons. Every
// call runs on the window thread; the texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

class UpdateView {
public:
  // Which of the conversation's boxes a text goes to: the conversation's own
  // or the one with the server's text for the user.
  enum class Box { Conversation, ServerText };

  // The question asked first on a line where data may cost money (a box with
  // no text); true when the user goes on.
  virtual bool askToConnect() = 0;
  // A failure the user may retry; `progress` shows the connection animation.
  virtual bool offerRetry(const std::string& text, bool progress) = 0;
  // A text with one button: the failures, "no update" and the server's text.
  virtual void tell(const std::string& text, Box box) = 0;
  // The offer of a newer build; true when the user takes it.
  virtual bool offer(const std::string& text) = 0;
  // Shows the box that waits for the server (its only button cancels) and
  // runs it until the user cancels or the session ends it; returns the
  // session's result, or the cancel result.
  virtual int32_t wait(const std::string& text, bool progress, Box box) = 0;
  // The waiting box's new text (progress, "Connected").
  virtual void progress(const std::string& text) = 0;
  // Ends the waiting box with `result`; nothing when none runs.
  virtual void endWait(int32_t result) = 0;
  // Whether a waiting box runs now.
  virtual bool waiting() const = 0;
  // Whether the game is on its way out: no more boxes then.
  virtual bool closing() const = 0;
  // The conversation is over: the screen is the user's again.
  virtual void done() = 0;
  // The installer has started and replaces the game: make way for it.
  virtual void quitForInstaller() = 0;

protected:
  ~UpdateView() = default;
};
