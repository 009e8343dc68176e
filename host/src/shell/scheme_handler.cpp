/*
 * Answers requests for the application scheme from an embedded file set without blocking the main
 * thread. on_scheme_request puts the file set and the request's URI into a ServeJob that a GTask
 * owns. The worker thread fills the job's response through serve_request. answer_request, the
 * task's callback, turns that response into WebKit's answer with its status, content type and
 * allow-origin header. Every job shares the file set by pointer, which is why it must outlive the
 * context.
 */
#include "shell/scheme_handler.h"

#include <string>

#include "core/serving.h"
#include "shell/glib_ptr.h"

namespace veltrane {
namespace {

inline constexpr const char* kScheme = "veltrane";

// Everything one request needs on both threads; the task's data destroy function frees it once the
// task itself goes.
struct ServeJob {
  const EmbeddedFileSet* files;
  std::string url;
  ServedResponse response;
};

// Writes only job->response, which answer_request reads after the task has returned; the boolean
// result only marks completion.
void serve_on_worker(GTask* task, gpointer, gpointer task_data, GCancellable*) {
  auto* job = static_cast<ServeJob*>(task_data);
  job->response = serve_request(*job->files, job->url);
  g_task_return_boolean(task, TRUE);
}

// Back on the main thread: the web view is answered only from there.
void answer_request(GObject* source, GAsyncResult* result, gpointer) {
  auto* request = WEBKIT_URI_SCHEME_REQUEST(source);
  auto* job = static_cast<ServeJob*>(g_task_get_task_data(G_TASK(result)));
  ServedResponse& served = job->response;

  // The body moves into the bytes object; no copy of a possibly large file.
  auto* owned = new std::string(std::move(served.body));
  auto body = GRefPtr<GBytes>::adopt(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
      owned));
  auto stream = GRefPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body.get()));
  // The length given is the body's byte count, so an empty body is answered with a length of 0.
  auto response = GRefPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(
      stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(served.status),
                                        soup_status_get_phrase(served.status));
  // With explicit headers the separate content-type setter is ignored, so the type goes here.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", served.content_type.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", served.allow_origin.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  // The URI is copied into the job here, before the worker starts; the response starts empty for
  // the worker to fill.
  auto* job = new ServeJob{
      static_cast<const EmbeddedFileSet*>(data), webkit_uri_scheme_request_get_uri(request), {}};
  // The request is the task's source object, so the task keeps it alive until answer_request gets
  // it back as `source`.
  auto task = GRefPtr<GTask>::adopt(g_task_new(request, nullptr, answer_request, nullptr));
  g_task_set_task_data(task.get(), job, [](gpointer p) { delete static_cast<ServeJob*>(p); });
  // The running task holds its own reference, so dropping the local one at the end of this
  // function is fine.
  g_task_run_in_thread(task.get(), serve_on_worker);
}

}  // namespace

void register_application_scheme(WebKitWebContext* context, const EmbeddedFileSet& files) {
  // The registration's user data is a plain gpointer; on_scheme_request only reads the set through
  // a const pointer.
  webkit_web_context_register_uri_scheme(context, kScheme, on_scheme_request,
                                         const_cast<EmbeddedFileSet*>(&files), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure and CORS-enabled, so the page's origin counts as secure and its requests may carry
  // cross-origin headers.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace veltrane
