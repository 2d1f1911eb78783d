// The application's pages, served from the embedded asset table over our own scheme.
#include "app_impl.hpp"

namespace korvi::fw {

void serve_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* p = static_cast<App::impl*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  // This reference carries the request through the pool thread and back to the main loop; both
  // ways out of the final callback release it.
  g_object_ref(request);
  // Decompressing the larger assets takes a while; keep it off the main loop.
  Pool::shared().submit([p, request, uri] {
    // Stays empty when no serve callback is set, which ends in the same not-found error as an
    // unknown asset. The callback runs on a pool thread.
    std::optional<ServedPage> served;
    if (p->options.serve) served = p->options.serve(uri, p->self->origin(), p->policy);
    post_main([p, request, served = std::move(served), uri]() mutable {
      if (!served) {
        GError* err = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no asset for %s", uri.c_str());
        webkit_uri_scheme_request_finish_error(request, err);
        g_error_free(err);
        g_object_unref(request);
        return;
      }
      // The vector moves to the heap and GBytes adopts it, so the body is not copied again. It is
      // deleted when the stream drops the last reference.
      auto* body = new std::vector<std::uint8_t>(std::move(served->body));
      GBytes* bytes = g_bytes_new_with_free_func(
          body->data(), body->size(), [](gpointer d) { delete static_cast<std::vector<std::uint8_t>*>(d); }, body);
      const gsize len = g_bytes_get_size(bytes);
      GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
      g_bytes_unref(bytes);
      WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, gint64(len));
      g_object_unref(stream);
      webkit_uri_scheme_response_set_status(resp, 200, "OK");
      webkit_uri_scheme_response_set_content_type(resp, served->content_type.c_str());
      // The response takes ownership of these headers, so they are not released here. The policy
      // header is added only when the page brings one.
      SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
      soup_message_headers_append(h, "Content-Type", served->content_type.c_str());
      soup_message_headers_append(h, "Access-Control-Allow-Origin", p->self->origin().c_str());
      if (served->csp) soup_message_headers_append(h, "Content-Security-Policy", served->csp->c_str());
      webkit_uri_scheme_response_set_http_headers(resp, h);
      webkit_uri_scheme_request_finish_with_response(request, resp);
      g_object_unref(resp);
      g_object_unref(request);
    });
  });
}

}  // namespace korvi::fw
