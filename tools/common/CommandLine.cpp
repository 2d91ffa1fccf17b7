/*
 * Handles the command line over CLI11. ParseCommandLine settles help, version and errors into an
 * exit status before a command runs. AddDecimalOption turns bad numbers into parse errors that
 * ParseCommandLine reports. FinishRun comes last and flushes standard output. Complain gives every
 * message one form.
 */
#include "tools/common/CommandLine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

void Complain(const CLI::App& app, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", app.get_name().c_str(), Printable(message).c_str());
}

void AddVersion(CLI::App& app)
{
    app.set_version_flag("--version", app.get_name() + " " + PROJECT_VERSION);
}

namespace {

// A first word that names no command is reported as such; CLI11 would only say that a
// command is required.
bool NamesUnknownCommand(CLI::App& app, int argc, char** argv, std::string& word)
{
    // Options, a missing first word and tools without commands are left to CLI11.
    if (argc < 2 || argv[1][0] == '-' || app.get_subcommands([](CLI::App*) { return true; }).empty())
        return false;
    word = argv[1];
    for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
        if (command->get_name() == word)
            return false;
    }
    return true;
}

std::string HelpHint(CLI::App& app)
{
    std::string command = app.get_name();
    // The commands chosen so far, so that a parse error in one points at its own help, "TOOL
    // COMMAND --help".
    for (const CLI::App* chosen : app.get_subcommands())
        command += " " + chosen->get_name();
    return "run \"" + command + " --help\" for the syntax";
}

// CLI11 reads "/name" as an option on Windows, but there it is also an absolute path (Wine
// passes Linux paths so): a tool's only options are those with dashes.
void RefuseWindowsStyleOptions(CLI::App& app)
{
    app.allow_windows_style_options(false);
    // Nested commands parse their own options, so each is set as well.
    for (CLI::App* command : app.get_subcommands({}))
        RefuseWindowsStyleOptions(*command);
}

}  // namespace

int ParseCommandLine(CLI::App& app, int argc, char** argv)
{
    RefuseWindowsStyleOptions(app);
    std::string word;
    // Checked before parsing, so this message takes the place of CLI11's.
    if (NamesUnknownCommand(app, argc, argv, word)) {
        Complain(app, "unknown command " + word + "; " + HelpHint(app));
        return ExitBadCommandLine;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return ExitSuccess;
    } catch (const CLI::CallForVersion& version) {
        std::printf("%s\n", version.what());
        return ExitSuccess;
    } catch (const CLI::ParseError& error) {
        Complain(app, std::string(error.what()) + "; " + HelpHint(app));
        return ExitBadCommandLine;
    }
    return -1;
}

CLI::Option* AddDecimalOption(CLI::App& app, const std::string& name, std::uint64_t limit, std::uint64_t& value,
                              const std::string& description)
{
    // `value` is held by reference and must outlive parsing. With limit 16384, "20000" throws
    // "needs a decimal number from 0 to 16384, not 20000", which ParseCommandLine reports.
    const auto take = [name, limit, &value](const std::string& text) {
        if (!ParseDecimal(text, limit, value))
            throw CLI::ValidationError(name,
                                       "needs a decimal number from 0 to " + std::to_string(limit) + ", not " + text);
    };
    return app.add_option_function<std::string>(name, take, description)->type_name("N");
}

int FinishRun(const CLI::App& app, int status)
{
    // Cleared so that an errno left by an earlier call is not reported as the cause.
    errno = 0;
    // ferror also catches a write that failed earlier, before this flush.
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0)
        return status;
    const int code = errno;
    Complain(app, std::string("cannot write to the standard output: ") +
                      (code != 0 ? std::strerror(code) : "a write failed"));
    // A status that already names a failure is kept.
    return status == ExitSuccess ? ExitFailure : status;
}
