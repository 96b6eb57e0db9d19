require_relative "helper"
require "etc"
require "openssl"
require "socket"

load_module

# A loopback HTTP server: each connection's request head is recorded and handed with the
# socket to the handler. With `tls` it speaks HTTPS under a certificate nobody trusts.
class LoopbackHttp
  attr_reader :port, :requests, :tls_errors

  def initialize(tls: false, &handler)
    @handler = handler
    @tcp = TCPServer.new("127.0.0.1", 0)
    @port = @tcp.addr[1]
    @requests = Queue.new
    @tls_errors = Queue.new
    @listener = tls ? OpenSSL::SSL::SSLServer.new(@tcp, self.class.untrusted_context) : @tcp
    @connections = []
    @thread = Thread.new { loop { accept } }
  end

  def self.untrusted_context
    key = OpenSSL::PKey::RSA.new(2048)
    name = OpenSSL::X509::Name.parse("/CN=127.0.0.1")
    certificate = OpenSSL::X509::Certificate.new
    certificate.version = 2
    certificate.serial = 1
    certificate.subject = certificate.issuer = name
    certificate.public_key = key.public_key
    certificate.not_before = Time.now - 60
    certificate.not_after = Time.now + 3600
    certificate.sign(key, OpenSSL::Digest.new("SHA256"))
    OpenSSL::SSL::SSLContext.new.tap do |context|
      context.cert = certificate
      context.key = key
    end
  end

  def url(path = "/file.bin")
    "#{@listener.equal?(@tcp) ? 'http' : 'https'}://127.0.0.1:#{@port}#{path}"
  end

  def close
    @thread.kill
    @connections.each(&:kill)
    @tcp.close
  end

  private

  def accept
    client = @listener.accept
    @connections << Thread.new(client) do |socket|
      head = +""
      head << socket.readpartial(4096) until head.include?("\r\n\r\n")
      @requests << head
      @handler.call(socket, head)
    rescue IOError, SystemCallError
    ensure
      socket.close rescue nil
    end
  rescue OpenSSL::SSL::SSLError => error
    @tls_errors << error.message
  end
end

def answer(socket, status, body, headers = {"Content-Length" => body.bytesize})
  socket.write("HTTP/1.1 #{status}\r\n" + headers.map { |k, v| "#{k}: #{v}\r\n" }.join + "Connection: close\r\n\r\n")
  socket.write(body)
end

class DownloadTest < Minitest::Test
  X = Corvane::RubyExtension
  DOWNLOAD_FAILED = "Could not save file to disk (DownloadException)".freeze
  BAD_URL = "Could not save file to disk (std::exception):std::exception".freeze
  WRITE_FAILED = "Could not save file to disk (FileWritingException):FileWritingException".freeze

  def setup
    Sketchup.reset
    %w[http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY].each { |name| ENV.delete(name) }
    @folder = Dir.mktmpdir("download-", SCRATCH)
    @servers = []
  end

  def teardown
    @servers.each(&:close)
  end

  def serve(**options, &handler)
    LoopbackHttp.new(**options, &handler).tap { |server| @servers << server }
  end

  def existing_file(name = "previous.bin")
    File.join(@folder, name).tap { |path| File.binwrite(path, "previous contents") }
  end

  # Nothing but the files the test made: no temporary is left behind.
  def assert_folder_holds(*names)
    assert_equal names.sort, Dir.children(@folder).sort
  end

  def test_is_a_module_function_of_two_arguments
    assert_equal 2, X.method(:SaveFileFromURL).arity
    refute X.method_defined?(:SaveFileFromURL)
  end

  def test_a_download_replaces_the_file_and_keeps_its_mode
    body = Random.new(7).bytes(300_000)
    server = serve { |socket| answer(socket, "200 OK", body) }
    target = existing_file
    File.chmod(0o640, target)
    assert_nil X.SaveFileFromURL(target, server.url("/files/a%20b.bin?size=large&x=1"))
    assert_equal body, File.binread(target)
    assert_equal 0o640, File.stat(target).mode & 0o777
    assert_folder_holds "previous.bin"
    head = server.requests.pop.lines
    assert_equal "GET /files/a%20b.bin?size=large&x=1 HTTP/1.1\r\n", head.first
    assert_includes head, "User-Agent: CorvaneExporter/8.0.0 (Linux #{Etc.uname[:release]}; SketchUp 21.0.391)\r\n"
    assert_empty Sketchup.dialogs, "no dialog for a transfer under 5 s"
  end

  def test_a_new_file_with_a_non_ascii_name_after_a_redirect
    server = serve do |socket, head|
      if head.start_with?("GET /moved ")
        answer(socket, "302 Found", "", "Location" => "/here", "Content-Length" => 0)
      else
        answer(socket, "200 OK", "payload")
      end
    end
    target = File.join(@folder, "Größe ✓.bin")
    assert_nil X.SaveFileFromURL(target, server.url("/moved"))
    assert_equal "payload", File.binread(target)
    assert_equal 0o666 & ~File.umask, File.stat(target).mode & 0o777
    assert_folder_holds "Größe ✓.bin"
  end

  def test_failed_transfers_raise_the_download_error_and_write_nothing
    refused = TCPServer.new("127.0.0.1", 0).then { |s| s.addr[1].tap { s.close } }
    {
      "not found" => proc { |s| answer(s, "404 Not Found", "<html>missing</html>") },
      "server error" => proc { |s| answer(s, "500 Internal Server Error", "oops") },
      "forbidden without body" => proc { |s| answer(s, "403 Forbidden", "") },
      "empty resource" => proc { |s| answer(s, "200 OK", "") },
      "no content length" => proc { |s| answer(s, "200 OK", "4\r\nbody\r\n0\r\n\r\n", "Transfer-Encoding" => "chunked") },
      "ends before its length" => proc { |s| answer(s, "200 OK", "half", "Content-Length" => 100) },
      "no answer at all" => proc { |s|},
      :refused => nil
    }.each do |name, handler|
      url = handler ? serve(&handler).url : "http://127.0.0.1:#{refused}/file.bin"
      target = existing_file
      error = assert_raises(Corvane::CVFileAccessError, name) { X.SaveFileFromURL(target, url) }
      assert_equal DOWNLOAD_FAILED, error.message, name
      assert_equal "previous contents", File.binread(target), name
      error = assert_raises(Corvane::CVFileAccessError, name) { X.SaveFileFromURL(File.join(@folder, "new.bin"), url) }
      assert_equal DOWNLOAD_FAILED, error.message, name
      assert_folder_holds "previous.bin"
    end
  end

  def test_https_refuses_a_certificate_it_cannot_check
    server = serve(tls: true) { |socket| answer(socket, "200 OK", "secret") }
    target = File.join(@folder, "tls.bin")
    error = assert_raises(Corvane::CVFileAccessError) { X.SaveFileFromURL(target, server.url) }
    assert_equal DOWNLOAD_FAILED, error.message
    assert_match(/unknown ca|certificate/i, server.tls_errors.pop)
    assert_folder_holds
  end

  def test_unusable_urls_fail_before_any_dialog_or_request
    server = serve { |socket| answer(socket, "200 OK", "x") }
    no_scheme = "Could not save file to disk (std::exception):the URL has no scheme; it must begin with http:// or https://"
    ["127.0.0.1:#{server.port}/file.bin", "localhost:#{server.port}/file.bin"].each do |url|
      error = assert_raises(Corvane::CVFileAccessError, url) { X.SaveFileFromURL(File.join(@folder, "f"), url) }
      assert_equal no_scheme, error.message, url
    end
    ["ftp://127.0.0.1:#{server.port}/file.bin", "file:///etc/hostname",
     "http://", "http://127.0.0.1:#{server.port}/a b"].each do |url|
      error = assert_raises(Corvane::CVFileAccessError, url) { X.SaveFileFromURL(File.join(@folder, "f"), url) }
      assert_equal BAD_URL, error.message, url
    end
    assert_empty Sketchup.dialogs
    assert server.requests.empty?
    assert_folder_holds
  end

  def test_the_path_is_converted_only_after_the_transfer
    server = serve { |socket| answer(socket, "200 OK", "x") }
    assert_raises(TypeError) { X.SaveFileFromURL(42, server.url) }
    refute server.requests.empty?
    assert_raises(TypeError) { X.SaveFileFromURL(File.join(@folder, "f"), nil) }
    assert_folder_holds
  end

  def test_a_failed_write_keeps_the_previous_file_and_leaves_no_temporary
    server = serve { |socket| answer(socket, "200 OK", "z" * 4096) }
    error = assert_raises(Corvane::CVFileAccessError) do
      X.SaveFileFromURL(File.join(@folder, "missing", "f.bin"), server.url)
    end
    assert_equal WRITE_FAILED, error.message

    # Writes past a file-size limit fail even for root.
    target = existing_file
    previous_handler = trap("XFSZ", "IGNORE")
    limits = Process.getrlimit(:FSIZE)
    begin
      Process.setrlimit(:FSIZE, 1024, limits[1])
      error = assert_raises(Corvane::CVFileAccessError) { X.SaveFileFromURL(target, server.url) }
    ensure
      Process.setrlimit(:FSIZE, *limits)
      trap("XFSZ", previous_handler)
    end
    assert_equal WRITE_FAILED, error.message
    assert_equal "previous contents", File.binread(target)
    assert_folder_holds "previous.bin"
  end

  def test_a_cancel_in_the_dialog_ends_a_stalled_transfer
    server = serve do |socket|
      answer(socket, "200 OK", "0123456789", "Content-Length" => 1000)
      sleep 60
    end
    target = existing_file
    Sketchup.dialog_cancel_after_polls = 1
    started = Process.clock_gettime(Process::CLOCK_MONOTONIC)
    error = assert_raises(Corvane::CVUserCancelledException) { X.SaveFileFromURL(target, server.url) }
    assert_equal "User cancelled download of proxy", error.message
    assert_operator Process.clock_gettime(Process::CLOCK_MONOTONIC) - started, :<, 8
    dialog = Sketchup.dialogs.last
    assert_equal ["Download file", "Downloading...", true], [dialog.title, dialog.text, dialog.bar]
    assert_equal [1], dialog.progress_values
    assert dialog.closed?
    assert_equal "previous contents", File.binread(target)
    assert_folder_holds "previous.bin"
  end
end
