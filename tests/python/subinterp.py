"""Sub-interpreters through whichever private module this Python has (a
helper of the tests, not a test module; it does not import qev_lang, so a
child process can create a sub-interpreter before the main one imports it)."""

import re


def api():
    """(create_isolated, create_legacy, run, destroy) over whichever private
    module this interpreter has; run returns None, or the type name and the
    message of the exception that the code raised."""
    try:
        import _interpreters as interp  # 3.13+

        def run(interp_id, code):
            info = interp.exec(interp_id, code)
            return None if info is None else (info.type.__name__, info.msg)

        return (lambda: interp.create(interp.new_config("isolated")),
                lambda: interp.create(interp.new_config("legacy")), run, interp.destroy)
    except ImportError:
        pass
    try:
        import _xxsubinterpreters as interp  # 3.12
    except ImportError:
        return None

    def run(interp_id, code):
        try:
            interp.run_string(interp_id, code)
        except interp.RunFailedError as exc:
            # "<class 'ImportError'>: message"
            match = re.match(r"<class '([\w.]+)'>: (.*)", str(exc), re.DOTALL)
            return (match[1], match[2]) if match else (str(exc), "")
        return None

    return (lambda: interp.create(isolated=True), lambda: interp.create(isolated=False), run,
            interp.destroy)
