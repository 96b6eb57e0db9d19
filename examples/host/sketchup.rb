# The least host a script needs to drive the Corvane extension outside the modelling
# application: the host's version, script loading, a progress dialog that shows on the
# terminal, and the model, geometry and colour classes that the exporter reads
# (host_model.rb). Require it before the extension module.
require_relative "host_model"

module Sketchup
  # The host's progress dialog, drawn as lines on a terminal. Nobody can press its Cancel.
  class ProgressDialog
    attr_reader :title, :text, :bar

    def initialize(title, text, bar, out = $stdout)
      @title, @text, @bar, @out = title, text, bar, out
      @closed = false
      @out.puts "[#{title}] #{text}"
    end

    def progress=(value)
      @out.puts "[#{title}] #{value}%"
    end

    def cancelled?
      false
    end

    def close
      @closed = true
      @out.puts "[#{title}] done"
    end

    def closed?
      @closed
    end
  end

  class << self
    def version
      "21.0.391"
    end

    def load(path)
      Kernel.load(path)
      true
    end

    def progress_dialog(title, text, bar)
      ProgressDialog.new(title, text, bar)
    end
  end
end
