/*
 * Checks which window label may use which group and operation, and how an operation name is split
 * into those two parts. A request passes only for a listed window operation on "main" or "notify";
 * dialog, app and webview requests are refused even there.
 */
#include <gtest/gtest.h>

#include "shell/permissions.hpp"

namespace zelk::shell {
namespace {

TEST(PermissionSet, GrantsTheWindowActionsToMainAndNotifyOnly) {
  const char* granted[] = {"minimize", "toggle_maximize", "close", "start_dragging", "is_maximized"};
  const char* refused[] = {"maximize", "unmaximize",   "show",   "hide",    "set_focus",         "set_title",
                           "set_size", "set_position", "center", "destroy", "set_always_on_top", "create"};
  for (const char* label : {"main", "notify"}) {
    for (const char* op : granted) EXPECT_TRUE(is_granted(label, {"window", op})) << label << " " << op;
    for (const char* op : refused) EXPECT_FALSE(is_granted(label, {"window", op})) << label << " " << op;
    for (const char* op : {"message", "ask", "confirm", "open", "save"})
      EXPECT_FALSE(is_granted(label, {"dialog", op})) << op;
    EXPECT_FALSE(is_granted(label, {"app", "exit"}));
    EXPECT_FALSE(is_granted(label, {"webview", "create_webview"}));
  }
  // These operations pass for "main" and "notify", so a refusal here can only come from the label;
  // "Main" shows that its case counts.
  for (const char* op : granted) {
    EXPECT_FALSE(is_granted("other", {"window", op}));
    EXPECT_FALSE(is_granted("Main", {"window", op}));
  }
}

TEST(PermissionSet, ParsesShellOperationNamesOnly) {
  auto op = parse_shell_operation("shell:window.minimize");
  ASSERT_TRUE(op);
  EXPECT_EQ(op->group, "window");
  EXPECT_EQ(op->op, "minimize");
  // In turn: no prefix, nothing after it, no dot, an empty group, an empty operation, a capital in
  // the prefix.
  for (const char* not_op : {"library", "shell:", "shell:window", "shell:.x", "shell:window.", "Shell:window.x"})
    EXPECT_FALSE(parse_shell_operation(not_op)) << not_op;
  EXPECT_EQ(refusal_text("main", {"window", "set_title"}), "window.set_title not allowed on window \"main\"");
}

}  // namespace
}  // namespace zelk::shell
