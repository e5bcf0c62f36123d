// The reference for Zelk's first window: a bare GTK window with a WebKitGTK view
// of the same size showing a one-line page, timed until that line is painted.
#include <gtk/gtk.h>

#include "first_window_probe.hpp"

int main(int argc, char** argv) {
  zelk::bench::started = std::chrono::steady_clock::now();
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  zelk::bench::watch(view, "p");
  webkit_web_view_load_html(view, "<!doctype html><p>Zelk</p>", "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
