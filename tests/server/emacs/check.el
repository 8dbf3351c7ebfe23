;;; After the set-up of docs/editors.md: Emacs's eglot starts sysy-lsp for
;;; a .sy file, shows its diagnostics through Flymake and its outline
;;; through imenu. Run in batch mode; the exit status says how it went.
(setq project-find-functions (list (lambda (dir) (cons 'transient dir))))
(find-file (car command-line-args-left))
(setq command-line-args-left nil)
;; eglot-ensure connects after the next command; batch mode runs none.
(run-hooks 'post-command-hook)
(let ((deadline (+ (float-time) 20)))
  (while (and (< (float-time) deadline) (null (flymake-diagnostics)))
    (accept-process-output nil 0.1)))
(let* ((diagnostics (mapcar (lambda (d) (list (line-number-at-pos (flymake-diagnostic-beg d))
                                               (flymake-diagnostic-text d)))
                            (flymake-diagnostics)))
       (outline (mapcar #'car (eglot-imenu)))
       (ok (and (assoc 15 diagnostics) (member "Function" outline))))
  (message "%s eglot: diagnostics %S, outline %S" (if ok "ok    " "FAILED") diagnostics outline)
  (ignore-errors (eglot-shutdown (eglot-current-server)))
  (kill-emacs (if ok 0 1)))
