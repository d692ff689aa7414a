/* pam_orbo_talk: a test PAM module whose conversation a test script steers. It reads the first
 * line of the file named by its "control=FILE" argument at every call:
 *   info TEXT     authenticate sends TEXT as PAM_TEXT_INFO and succeeds
 *   error TEXT    authenticate sends TEXT as PAM_ERROR_MSG and succeeds
 *   ask TEXT      authenticate asks TEXT as a second hidden prompt; only the answer "246810"
 *                 passes (a one-time code), a failed conversation is PAM_CONV_ERR
 *   expired       authenticate succeeds; the account step says the password must be changed
 *                 (PAM_ERROR_MSG, then PAM_NEW_AUTHTOK_REQD), as pam_unix does for an expired one
 *   anything else (or no file): both steps succeed without a word
 * It decides nothing about the password itself: put it after pam_matrix in the stack. */
#include <security/pam_modules.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define CODE "246810"

static void readMode(int argc, const char** argv, char* mode, size_t modeSize, char* text, size_t textSize) {
    mode[0] = text[0] = '\0';
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "control=", 8) != 0) continue;
        FILE* f = fopen(argv[i] + 8, "r");
        if (!f) return;
        char line[512] = "";
        if (fgets(line, sizeof line, f)) {
            line[strcspn(line, "\n")] = '\0';
            char* space = strchr(line, ' ');
            if (space) {
                *space = '\0';
                snprintf(text, textSize, "%s", space + 1);
            }
            snprintf(mode, modeSize, "%s", line);
        }
        fclose(f);
    }
}

static int converse(pam_handle_t* pamh, int style, const char* text, char** answer) {
    const struct pam_conv* conv = NULL;
    if (pam_get_item(pamh, PAM_CONV, (const void**)&conv) != PAM_SUCCESS || !conv || !conv->conv)
        return PAM_CONV_ERR;
    struct pam_message message = {style, text};
    const struct pam_message* messages[1] = {&message};
    struct pam_response* responses = NULL;
    int status = conv->conv(1, messages, &responses, conv->appdata_ptr);
    if (status != PAM_SUCCESS) return status;
    if (responses) {
        if (answer)
            *answer = responses[0].resp;
        else if (responses[0].resp)
            free(responses[0].resp);
        free(responses);
    }
    return PAM_SUCCESS;
}

PAM_EXTERN int pam_sm_authenticate(pam_handle_t* pamh, int flags, int argc, const char** argv) {
    (void)flags;
    char mode[32], text[480];
    readMode(argc, argv, mode, sizeof mode, text, sizeof text);
    if (strcmp(mode, "info") == 0) return converse(pamh, PAM_TEXT_INFO, text, NULL);
    if (strcmp(mode, "error") == 0) return converse(pamh, PAM_ERROR_MSG, text, NULL);
    if (strcmp(mode, "ask") == 0) {
        char* answer = NULL;
        int status = converse(pamh, PAM_PROMPT_ECHO_OFF, text, &answer);
        if (status != PAM_SUCCESS) return PAM_CONV_ERR;
        int right = answer && strcmp(answer, CODE) == 0;
        if (answer) {
            memset(answer, 0, strlen(answer));
            free(answer);
        }
        return right ? PAM_SUCCESS : PAM_AUTH_ERR;
    }
    return PAM_SUCCESS;
}

PAM_EXTERN int pam_sm_setcred(pam_handle_t* pamh, int flags, int argc, const char** argv) {
    (void)pamh, (void)flags, (void)argc, (void)argv;
    return PAM_SUCCESS;
}

PAM_EXTERN int pam_sm_acct_mgmt(pam_handle_t* pamh, int flags, int argc, const char** argv) {
    (void)flags;
    char mode[32], text[480];
    readMode(argc, argv, mode, sizeof mode, text, sizeof text);
    if (strcmp(mode, "expired") != 0) return PAM_SUCCESS;
    converse(pamh, PAM_ERROR_MSG, "You are required to change your password immediately (password expired)",
             NULL);
    return PAM_NEW_AUTHTOK_REQD;
}
